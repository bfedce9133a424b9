# DACPHASE.COM: what one video BIOS palette load (function 10h/12h, 256 entries) costs when
# it starts at different points of DOSBox's millisecond. Each of the 128 loads starts after
# a retrace and a spin of 25 x its number passes of `dec %cx; jnz` (50 cycles a step, over
# two milliseconds at 3000 cycles), with interrupts disabled, and is timed on the latched
# counter of timer channel 2 (mode 2, count 65536, 1.193 MHz). DACPHASE.BIN receives the
# 128 timer counts, one little-endian word a load (the counter's two reads included).
#include "timer_counter.inc"
    .code16
    .globl start

    .set loads, 128

start:
    startTimerCounter
    movw %ds, %ax
    movw %ax, %es
    cli
    xorw %bp, %bp
    movw $results, %di
nextLoad:
    call waitRetrace
    movw %bp, %cx
    imulw $25, %cx, %cx
    incw %cx
1:  decw %cx
    jnz 1b
    call readPit
    movw %ax, %si
    movw $0x1012, %ax
    xorw %bx, %bx
    movw $256, %cx
    movw $table, %dx
    int $0x10
    call readPit
    subw %ax, %si
    movw %si, (%di)
    addw $2, %di
    incw %bp
    cmpw $loads, %bp
    jb nextLoad
    sti
    movw $loads * 2, %cx
    writeResultsAndExit fileName, results

    readPitRoutine
    waitRetraceRoutine

fileName:
    .asciz "DACPHASE.BIN"
table:
    .fill 768, 1, 0x15
results:
    .fill loads * 2, 1, 0
