// The DOS player's entry point. DOS enters with CS:IP and SS:SP from the MZ header, which
// point into the player's own segment, and DS = ES = the program segment prefix. Start-up
// checks the processor, clears the variables, notes where the load image lies, opens GS
// onto the whole first megabyte and runs the show.
//
// The show's blocks span 190 KB and the display memory lies further up, so the core reaches
// them through GS with 32-bit offsets from address 0: RETRACE_FAR pointers are linear
// addresses. A real-mode segment has a 64 KB limit, so start-up enters protected mode for
// a moment, loads GS from a descriptor with base 0 and a 4 GB limit, and returns to real
// mode; the processor keeps that limit until GS is loaded in protected mode again
// ("unreal" mode). That needs a 386 or later running in real mode: under a virtual-8086
// memory manager (EMM386 and the like) the switch is not allowed, and the player says so.
#include "machine/dos/player_layout.h"

extern "C" {
// Linear address of the load image, set at start-up from the program segment prefix.
uint32_t retraceImageLinear;
// The player's own segment, for code that must load it into SS without a free register.
uint16_t retracePlayerSegment;
}

void runShow();

asm(R"(
    .section .playerHeader,"aw",@progbits
    .long 0x4C505452
    .word playerEntry
    .word playerWritableStart
    .word playerFileEnd
    .word playerStackTop
    .word playerStackBottom

    .section .data.startup,"aw",@progbits
    .p2align 3
flatGdt:
    .quad 0
    # Data segment: base 0, limit 4 GB (4 KB granularity), writable.
    .quad 0x008F92000000FFFF
flatGdtDescriptor:
    .word 15
flatGdtBase:
    .long 0
needs386Message:
    .ascii "This show needs a 386 or later in real mode.\r\n$"

    .section .text.playerEntry,"ax",@progbits
    .globl playerEntry
playerEntry:
    movw %ds, %bx
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es

    # Only 8086 instructions until the processor is known: an 8086 takes the 0Fh of a 386
    # instruction for pop cs. An 8086 keeps FLAGS bits 12-15 set, a 286 in real mode keeps
    # them clear; a 386 lets a program change them.
    pushfw
    popw %cx
    movw %cx, %ax
    andw $0x0FFF, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    andw $0xF000, %ax
    cmpw $0xF000, %ax
    je notSupported
    movw %cx, %ax
    orw $0x7000, %ax
    pushw %ax
    popfw
    pushfw
    popw %ax
    pushw %cx
    popfw
    testw $0x7000, %ax
    jz notSupported
    # The machine status word's PE bit is set in virtual-8086 mode.
    smsw %ax
    testb $1, %al
    jnz notSupported
    movzwl %sp, %esp

    cld
    movw $playerBssStart, %di
    movw $playerBssEnd, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb

    movw %cs, retracePlayerSegment

    # The load image starts at the paragraph after the 256-byte program segment prefix.
    movzwl %bx, %eax
    addl $0x10, %eax
    shll $4, %eax
    movl %eax, retraceImageLinear

    movw %cs, %ax
    movzwl %ax, %eax
    shll $4, %eax
    addl $flatGdt, %eax
    movl %eax, flatGdtBase
    cli
    lgdtl flatGdtDescriptor
    movl %cr0, %eax
    orb $1, %al
    movl %eax, %cr0
    jmp 1f
1:
    movw $8, %bx
    movw %bx, %gs
    andb $0xFE, %al
    movl %eax, %cr0
    jmp 2f
2:
    # Selector 0 in real mode: base 0, as the descriptor had it, and the 4 GB limit stays.
    xorw %ax, %ax
    movw %ax, %gs
    sti
    xorl %ebp, %ebp
    calll _Z7runShowv

notSupported:
    movw $needs386Message, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4C01, %ax
    int $0x21
)");
