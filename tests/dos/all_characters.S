# CHARS.COM: sets mode 03h and fills the text screen with the 256 characters in order, over
# and over, cell by cell from the top-left; the nth run of 256 cells takes attribute n + 1
# (blue, green, ... dark grey, all on black). The cursor is switched off; the screen stays
# so for the next program.
    .code16
    .globl start
start:
    movw $0x0003, %ax
    int $0x10
    movb $0x01, %ah
    movw $0x2000, %cx
    int $0x10
    movw $0xB800, %ax
    movw %ax, %es
    xorw %di, %di
    xorw %bx, %bx
fill:
    movb %bl, %al
    movb %bh, %ah
    incb %ah
    stosw
    incw %bx
    cmpw $2000, %bx
    jne fill
    movw $0x4C00, %ax
    int $0x21
