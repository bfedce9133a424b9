# CYCTIME.COM: what each kind of instruction costs DOSBox's processor, in timer counts.
# Timer channel 2 counts down from 65536 at 1.193 MHz (mode 2, gated on, speaker off). Each
# case runs a loop of 50 passes over its body (10 for the longest), closed by `dec %bp; jnz`,
# 200 times with interrupts disabled, each time read off the latched counter, so that no
# batch comes near the counter's 55 ms wrap and no interrupt handler's work falls inside
# one. CYCTIME.BIN receives, little-endian, one dword a case: the timer counts of its
# batches, in the order of the table at `cases` (scripts/dosbox-cycle-timing.sh names them).
#include "timer_counter.inc"
    .code16
    .globl start

    .set batches, 200

start:
    startTimerCounter
    movw %ds, %ax
    movw %ax, %es
    movw %ax, %fs
    # A software interrupt that returns at once, for the interrupt's own entry and return.
    pushw %ds
    xorw %ax, %ax
    movw %ax, %ds
    movw $quickReturn, 0x61 * 4
    movw %cs, 0x61 * 4 + 2
    popw %ds
    xorl %esi, %esi
    xorl %edi, %edi
    cld
    movw $cases, %si
    movw $results, %di
nextCase:
    movw (%si), %ax
    testw %ax, %ax
    jz writeResults
    movw %ax, body
    movw 2(%si), %ax
    movw %ax, elements
    movw 4(%si), %ax
    movw %ax, passes
    pushw %si
    pushw %di
    call timeCase
    popw %di
    popw %si
    movl %ebx, (%di)
    addw $4, %di
    addw $6, %si
    jmp nextCase

writeResults:
    movw %di, %cx
    subw $results, %cx
    writeResultsAndExit fileName, results

# The counts of `batches` batches of `passes` calls of the loop at `body`, in EBX. Each loop
# finds its string instructions' element count in `elements`.
timeCase:
    xorl %ebx, %ebx
    movw $batches, %cx
1:  pushw %cx
    cli
    call readPit
    pushw %ax
    movw passes, %bp
    call *body
    call readPit
    popw %si
    sti
    subw %ax, %si
    movzwl %si, %esi
    addl %esi, %ebx
    popw %cx
    loop 1b
    ret

    readPitRoutine

quickReturn:
    iret

# The loops. Each string loop sets its count, pointers, port and AL afresh on every pass:
# five instructions besides the string instruction and the loop's two.
loopNop:
    nop
    decw %bp
    jnz loopNop
    ret
loopTwoNops:
    nop
    nop
    decw %bp
    jnz loopTwoNops
    ret
loopOperandPrefix:
    addl %eax, %edx
    decw %bp
    jnz loopOperandPrefix
    ret
loopThreePrefixes:
    movb %fs:(%esi), %al
    decw %bp
    jnz loopThreePrefixes
    ret
loopTwoByteOpcode:
    movzbw %al, %dx
    decw %bp
    jnz loopTwoByteOpcode
    ret
loopIn:
    movw $0x3DA, %dx
    inb %dx, %al
    decw %bp
    jnz loopIn
    ret
loopOut:
    movw $0x3C8, %dx
    outb %al, %dx
    decw %bp
    jnz loopOut
    ret
loopInt:
    int $0x61
    decw %bp
    jnz loopInt
    ret

.macro stringLoop name, instruction
\name:
    movw elements, %cx
    movw $source, %si
    movw $destination, %di
    movw $0x3C8, %dx
    movb $0, %al
    \instruction
    decw %bp
    jnz \name
    ret
.endm
stringLoop loopRepMovsb, "rep movsb"
stringLoop loopRepMovsd, "rep movsl"
stringLoop loopRepStosb, "rep stosb"
stringLoop loopRepOutsb, "rep outsb"
stringLoop loopRepzCmpsb, "repz cmpsb"
stringLoop loopRepzScasb, "repz scasb"
stringLoop loopMovsb, "movsb"

# The cases: the loop, its element count and its passes a batch; a zero loop ends the table.
cases:
    .word loopNop, 0, 50
    .word loopTwoNops, 0, 50
    .word loopOperandPrefix, 0, 50
    .word loopThreePrefixes, 0, 50
    .word loopTwoByteOpcode, 0, 50
    .word loopIn, 0, 50
    .word loopOut, 0, 50
    .word loopInt, 0, 50
    .word loopMovsb, 0, 50
    .word loopRepMovsb, 0, 50
    .word loopRepMovsb, 1, 50
    .word loopRepMovsb, 16, 50
    .word loopRepMovsb, 64, 50
    .word loopRepMovsd, 16, 50
    .word loopRepStosb, 0, 50
    .word loopRepStosb, 64, 50
    .word loopRepOutsb, 0, 50
    .word loopRepOutsb, 1, 50
    .word loopRepOutsb, 16, 50
    .word loopRepOutsb, 64, 50
    .word loopRepzCmpsb, 0, 50
    .word loopRepzCmpsb, 1, 50
    .word loopRepzCmpsb, 16, 50
    .word loopRepzCmpsb, 64, 50
    .word loopRepzCmpsb, 256, 50
    .word loopRepzCmpsb, 1024, 50
    .word loopRepMovsb, 1024, 50
    .word loopRepzScasb, 64, 50
    .word loopRepzCmpsb, 4096, 10
    .word loopRepMovsb, 4096, 10
    .word 0

fileName:
    .asciz "CYCTIME.BIN"
body: .word 0
elements: .word 0
passes: .word 0
results:
    .fill 4 * 32, 1, 0
# Equal bytes, all AL's 0, so that repz cmpsb and repz scasb run to their count.
source:
    .fill 4096, 1, 0
destination:
    .fill 4096, 1, 0
