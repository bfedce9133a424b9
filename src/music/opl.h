#pragma once
// The OPL2 (YM3812) of an AdLib-compatible card, as the player writes it: the index at
// port 0x388, then the data at 0x389. The chip needs 3.3 us after an index and 23 us after
// the data before the next write, which every card's documentation gives as reads of the
// status port (about 1 us each on the ISA bus): 6 after the index, 35 after the data.
#include <stdint.h>

constexpr uint16_t oplIndexPort = 0x388;
constexpr uint16_t oplDataPort = 0x389;
constexpr uint16_t oplReadsAfterIndex = 6;
constexpr uint16_t oplReadsAfterData = 35;

// Then notes the retrace signal (noteRetraceSignal, machine/vga.h).
void oplWrite(uint8_t index, uint8_t value);

// The timer test every AdLib program makes: both timers stopped and their flags cleared,
// the status read (no flag may be set), timer 1 started at 255 so that it overflows after
// one 80 us tick, a wait of at least that long, the status read again (timer 1's flag and
// the interrupt flag must be set, timer 2's not), and the timers reset again. A port that
// nothing answers reads 0xFF and fails the first test.
bool oplDetect();

// Every voice keyed off and at its quietest: the release of a note still sounding is cut
// short by the carrier's and the modulator's total level at full attenuation.
void oplSilence();
