# READY.COM NAME: creates the empty file NAME and ends, so that a script watching the folder
# knows how far a DOS session has come.
    .code16
    .globl start
start:
    movw $0x81, %si
    movw $fileName, %di
skip:
    lodsb
    cmpb $' ', %al
    je skip
copy:
    cmpb $0x0D, %al
    je done
    cmpb $' ', %al
    je done
    stosb
    lodsb
    jmp copy
done:
    movb $0, (%di)
    movb $0x3C, %ah
    xorw %cx, %cx
    movw $fileName, %dx
    int $0x21
    jc failed
    movw %ax, %bx
    movb $0x3E, %ah
    int $0x21
    movw $0x4C00, %ax
    int $0x21
failed:
    movw $0x4C01, %ax
    int $0x21
fileName:
