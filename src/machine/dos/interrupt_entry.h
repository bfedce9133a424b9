#pragma once
// The assembly of the player's hardware interrupt entries (keyboard_entry.cpp,
// timer_entry.cpp). At interrupt time every register belongs to the interrupted code, which
// may be the player (its frame holds FS and GS on its blocks), the BIOS, DOS or anything
// else, and SS:SP is its stack; so an entry keeps the interrupted SS:ESP in its own segment,
// reached through CS, switches to a 512-byte stack of its own with DS = ES = SS = CS as the
// compiled code expects, and saves FLAGS, the eight 32-bit registers and DS, ES, FS, GS.
// It then calls `handler`, an extern "C" function returning a verdict byte, restores every
// register and the interrupted stack, and on verdict 0 continues in the handler whose far
// address `previous` holds by a far jump, the interrupt's return frame still on the
// interrupted stack, as if the interrupt had gone there directly; on any other it returns
// from the interrupt. The handlers never enable interrupts, so an entry is never entered
// twice at once and one stack serves it.
#include <stdint.h>

#include "machine/machine.h"

// The far address of an entry in the player's code segment, as a vector holds it.
inline FarAddress playerCodeAddress(void (*entry)()) {
    uint16_t codeSegment;
    asm("movw %%cs, %0" : "=r"(codeSegment));
    return FarAddress{static_cast<uint16_t>(reinterpret_cast<uintptr_t>(entry)), codeSegment};
}

// clang-format off
#define RETRACE_INTERRUPT_ENTRY(entry, handler, previous)            \
    ".section .bss." entry ",\"aw\",@nobits\n"                       \
    ".p2align 4\n"                                                   \
    entry "Stack:\n"                                                 \
    ".skip 512\n"                                                    \
    entry "StackTop:\n"                                              \
    /* SS:ESP of the interrupted code, in the order lss reads them */ \
    entry "Interrupted:\n"                                           \
    ".skip 6\n"                                                      \
    entry "Verdict:\n"                                               \
    ".skip 1\n"                                                      \
    ".section .text." entry ",\"ax\",@progbits\n"                    \
    ".globl " entry "\n"                                             \
    entry ":\n"                                                      \
    "movl %esp, %cs:" entry "Interrupted\n"                          \
    "movw %ss, %cs:" entry "Interrupted+4\n"                         \
    "movw %cs:retracePlayerSegment, %ss\n"                           \
    "movl $" entry "StackTop, %esp\n"                                \
    "pushfl\n"                                                       \
    "pushal\n"                                                       \
    "pushw %ds\n"                                                    \
    "pushw %es\n"                                                    \
    "pushw %fs\n"                                                    \
    "pushw %gs\n"                                                    \
    "movw %cs, %ax\n"                                                \
    "movw %ax, %ds\n"                                                \
    "movw %ax, %es\n"                                                \
    "cld\n"                                                          \
    "calll " handler "\n"                                            \
    "movb %al, " entry "Verdict\n"                                   \
    "popw %gs\n"                                                     \
    "popw %fs\n"                                                     \
    "popw %es\n"                                                     \
    "popw %ds\n"                                                     \
    "popal\n"                                                        \
    "cmpb $0, %cs:" entry "Verdict\n"                                \
    "jne 1f\n"                                                       \
    "popfl\n"                                                        \
    "lssl %cs:" entry "Interrupted, %esp\n"                          \
    "ljmpw *%cs:" previous "\n"                                      \
    "1:\n"                                                           \
    "popfl\n"                                                        \
    "lssl %cs:" entry "Interrupted, %esp\n"                          \
    "iretw\n"
// clang-format on
