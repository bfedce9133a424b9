# WAITKEY.COM: waits for a keystroke through the BIOS and ends; the screen stays as the
# program before it left it, for a screenshot.
    .code16
    .globl start
start:
    xorb %ah, %ah
    int $0x16
    movw $0x4C00, %ax
    int $0x21
