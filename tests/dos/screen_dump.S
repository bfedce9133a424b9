# SCREEN.COM: writes the 4000 bytes of the text screen at B800:0000 and the BIOS cursor
# position (column, then row, from 0040:0050) to SCREEN.BIN, so that a test can read what a
# program left on a DOS screen.
    .code16
    .globl start
start:
    movb $0x3C, %ah
    xorw %cx, %cx
    movw $fileName, %dx
    int $0x21
    jc failed
    movw %ax, %bx
    pushw %ds
    movw $0xB800, %ax
    movw %ax, %ds
    xorw %dx, %dx
    movw $4000, %cx
    movb $0x40, %ah
    int $0x21
    movw $0x0040, %ax
    movw %ax, %ds
    movw $0x0050, %dx
    movw $2, %cx
    movb $0x40, %ah
    int $0x21
    popw %ds
    movb $0x3E, %ah
    int $0x21
    movw $0x4C00, %ax
    int $0x21
failed:
    movw $0x4C01, %ax
    int $0x21
fileName:
    .asciz "SCREEN.BIN"
