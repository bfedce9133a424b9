// The player's interrupt 8 entry while the music plays (interrupt_entry.h). It comes a
// thousand times a second wherever the processor is: in the player's frame, in a BIOS or
// DOS call, or in a handler that enabled interrupts. It asks musicTimerInterrupt whether
// the BIOS has its tick now, and either continues in previousTimerHandler or returns from
// the interrupt, which the driver has ended.
#include "machine/dos/interrupt_entry.h"
#include "music/music_driver.h"

static_assert(static_cast<uint8_t>(TimerVerdict::Chain) == 0, "the entry tests the verdict against 0");

extern "C" void retraceTimerEntry();

extern "C" uint8_t retraceTimerInterrupt() {
    return static_cast<uint8_t>(musicTimerInterrupt());
}

FarAddress timerInterruptEntry() {
    return playerCodeAddress(&retraceTimerEntry);
}

asm(RETRACE_INTERRUPT_ENTRY("retraceTimerEntry", "retraceTimerInterrupt", "previousTimerHandler"));
