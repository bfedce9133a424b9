# DACTIME.COM: times the video BIOS's DAC block services. Timer channel 2 counts down from
# 65536 at 1.193 MHz (mode 2, gated on, speaker off); each figure sums ten batches of ten
# calls, every batch started at a retrace and read off the latched counter, so that no batch
# comes near the counter's 55 ms wrap. DACTIME.BIN receives, little-endian:
#   word   the timer counts from one retrace start to the next
#   dword  100 calls of function 10h/12h loading 256 entries
#   dword  100 calls of 10h/12h loading 1 entry
#   dword  100 calls of 10h/12h loading 128 entries
#   dword  100 calls of 10h/17h reading 256 entries
#include "timer_counter.inc"
    .code16
    .globl start
start:
    startTimerCounter
    movw %ds, %ax
    movw %ax, %es
    # frame period: counts between two retrace starts
    call waitRetrace
    call readPit
    movw %ax, %si
    call waitRetrace
    call readPit
    subw %ax, %si
    movw %si, period
    # 100 loads of 256 entries, in 10 batches of 10
    movw $256, count
    call timeLoads
    movl %ebx, full
    movw $1, count
    call timeLoads
    movl %ebx, single
    movw $128, count
    call timeLoads
    movl %ebx, half
    movw $0x1017, function
    movw $256, count
    call timeLoads
    movl %ebx, reads
    # write results
    movw $18, %cx
    writeResultsAndExit fileName, period

timeLoads:
    xorl %ebx, %ebx
    movw $10, %bp
1:  call waitRetrace
    call readPit
    movw %ax, %si
    movw $10, %di
2:  movw function, %ax
    pushw %bx
    xorw %bx, %bx
    movw count, %cx
    movw $table, %dx
    int $0x10
    popw %bx
    decw %di
    jnz 2b
    call readPit
    subw %ax, %si
    movzwl %si, %esi
    addl %esi, %ebx
    decw %bp
    jnz 1b
    ret

    readPitRoutine
    waitRetraceRoutine

fileName:
    .asciz "DACTIME.BIN"
period: .word 0
full:   .long 0
single: .long 0
half: .long 0
reads: .long 0
function: .word 0x1012
count:  .word 0
table:
    .fill 768, 1, 0x15
