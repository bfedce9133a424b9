// The player's interrupt 9 entry while the keyboard filter is hooked (interrupt_entry.h):
// it asks keyboardFilter what became of the byte, and either returns from the interrupt or
// continues in previousKeyboardHandler.
#include "machine/dos/interrupt_entry.h"
#include "machine/keyboard_filter.h"

static_assert(static_cast<uint8_t>(FilterVerdict::Pass) == 0, "the entry tests the verdict against 0");

extern "C" void retraceKeyboardEntry();

extern "C" uint8_t retraceKeyboardFilter() {
    return static_cast<uint8_t>(keyboardFilter());
}

FarAddress keyboardFilterEntry() {
    return playerCodeAddress(&retraceKeyboardEntry);
}

asm(RETRACE_INTERRUPT_ENTRY("retraceKeyboardEntry", "retraceKeyboardFilter", "previousKeyboardHandler"));
