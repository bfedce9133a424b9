#pragma once
// The filter in front of the keyboard interrupt while the show runs: Esc, keypad minus and
// keypad plus go on to the handler that was there before; every other byte the keyboard
// sends is acknowledged and lost.
#include <stdint.h>

#include "machine/machine.h"

// The interrupt 9 handler that hookKeyboard found; zero until the first hook. The DOS
// build's interrupt entry reaches it through the code segment, since the data segment at
// interrupt time is the interrupted code's. On the host each run has its own, as each has
// its own machine.
extern RETRACE_RUN_LOCAL FarAddress previousKeyboardHandler;

enum class FilterVerdict : uint8_t {
    // Continue in previousKeyboardHandler as if the interrupt had gone there directly: the
    // interrupted code's registers as they were, the return frame still on the stack, by a
    // far jump. That handler reads the same byte from port 0x60 again.
    Pass,
    // The byte is acknowledged and the interrupt ended: return from the interrupt.
    Dropped,
};

// The three key-press scan codes that go through: Esc, keypad minus, keypad plus.
bool keyboardFilterPasses(uint8_t scanCode);

// Interrupt 9 while hooked, entered with interrupts disabled: reads port 0x60 and either
// passes the byte or pulses the keyboard acknowledge (bit 7 of port 0x61) and sends the end
// of interrupt. The machine's interrupt entry (keyboardFilterEntry) keeps the registers and
// makes the jump or the return.
FilterVerdict keyboardFilter();

void hookKeyboard();
void unhookKeyboard();
