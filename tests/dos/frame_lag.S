# FRAMELAG.COM: whether a repeated compare that runs past the start of a frame puts the
# retraces after it behind, and for how long. Each of the 64 trials waits for a retrace,
# spins 900 + 25 x its number passes of `dec %cx; jnz` (1 800 cycles, then 50 cycles a
# step), runs `repz cmpsb` over 1 500 equal bytes, and times the next two retraces on the
# latched counter of timer channel 2 (mode 2, count 65536, 1.193 MHz), interrupts
# disabled. The frame starts 37 lines after the retrace (3 528 cycles at 3000), so the
# compare begins before it in the early trials, across it in the middle ones and after it
# in the late ones. FRAMELAG.BIN receives, a trial, the counts from the first retrace to the
# second and from the second to the third, one little-endian word each.
#include "timer_counter.inc"
    .code16
    .globl start

    .set trials, 64

start:
    startTimerCounter
    movw %ds, %ax
    movw %ax, %es
    cld
    cli
    xorw %bp, %bp
    movw $results, %di
nextTrial:
    call waitRetrace
    call readPit
    movw %ax, %bx
    movw %bp, %cx
    imulw $25, %cx, %cx
    addw $900, %cx
1:  decw %cx
    jnz 1b
    pushw %di
    movw $bytes, %si
    movw $bytes, %di
    movw $1500, %cx
    repz cmpsb
    popw %di
    call waitRetrace
    call readPit
    subw %ax, %bx
    movw %bx, (%di)
    movw %ax, %bx
    call waitRetrace
    call readPit
    subw %ax, %bx
    movw %bx, 2(%di)
    addw $4, %di
    incw %bp
    cmpw $trials, %bp
    jb nextTrial
    sti
    movw $trials * 4, %cx
    writeResultsAndExit fileName, results

    readPitRoutine
    waitRetraceRoutine

fileName:
    .asciz "FRAMELAG.BIN"
results:
    .fill trials * 4, 1, 0
bytes:
    .fill 1500, 1, 0x5A
