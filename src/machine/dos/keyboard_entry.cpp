// The player's interrupt 9 entry while the keyboard filter is hooked. At interrupt time
// every register belongs to the interrupted code, which may be the player, the BIOS or
// anything else, and SS:SP is its stack; so the entry saves what it needs in its own
// segment, reached through CS, switches to a stack of its own with DS = ES = SS = CS as the
// compiled code expects, and asks keyboardFilter what became of the byte. It then restores
// every register and either returns from the interrupt or continues in
// previousKeyboardHandler by a far jump, with the interrupt's return frame still on the
// interrupted stack, as if the interrupt had gone there directly.
#include "machine/keyboard_filter.h"

static_assert(static_cast<uint8_t>(FilterVerdict::Pass) == 0, "the entry tests the verdict against 0");

extern "C" void retraceKeyboardEntry();

extern "C" uint8_t retraceKeyboardFilter() {
    return static_cast<uint8_t>(keyboardFilter());
}

FarAddress keyboardFilterEntry() {
    uint16_t codeSegment;
    asm("movw %%cs, %0" : "=r"(codeSegment));
    return FarAddress{static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&retraceKeyboardEntry)), codeSegment};
}

asm(R"(
    .section .bss.keyboardEntry,"aw",@nobits
    .p2align 4
keyboardEntryStack:
    .skip 512
keyboardEntryStackTop:
    # SS:ESP of the interrupted code, in the order lss reads them.
interruptedStack:
    .skip 6
keyboardVerdict:
    .skip 1

    .section .text.keyboardEntry,"ax",@progbits
    .globl retraceKeyboardEntry
retraceKeyboardEntry:
    movl %esp, %cs:interruptedStack
    movw %ss, %cs:interruptedStack+4
    movw %cs:retracePlayerSegment, %ss
    movl $keyboardEntryStackTop, %esp
    pushfl
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    cld
    calll retraceKeyboardFilter
    movb %al, keyboardVerdict
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    cmpb $0, %cs:keyboardVerdict
    jne 1f
    popfl
    lssl %cs:interruptedStack, %esp
    ljmpw *%cs:previousKeyboardHandler
1:
    popfl
    lssl %cs:interruptedStack, %esp
    iretw
)");
