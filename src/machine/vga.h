#pragma once
// The VGA operations the show relies on, built on the machine's ports and BIOS calls.
#include <stdint.h>

#include "machine/machine.h"

constexpr uint8_t graphicsMode = 0x13;
constexpr uint8_t textMode = 0x03;

constexpr uint16_t dacWriteIndexPort = 0x3C8;
constexpr uint16_t dacDataPort = 0x3C9;
constexpr uint16_t inputStatusPort = 0x3DA;
constexpr uint16_t crtcIndexPort = 0x3D4;
constexpr uint16_t crtcDataPort = 0x3D5;
constexpr uint8_t verticalRetraceBit = 0x08;

// The start address that aims the display at video memory no write reaches.
constexpr uint16_t emptyStartAddress = 0x7FFF;

void setVideoMode(uint8_t mode);
void setDacBlock(uint16_t first, uint16_t count, const uint8_t RETRACE_SHOW* table);
void readDacBlock(uint16_t first, uint16_t count, uint8_t RETRACE_SHOW* table);
// Loads byteCount bytes, three per colour, into the DAC from colour first on, through the ports.
void writeDacRange(uint8_t first, const uint8_t RETRACE_SHOW* bytes, uint16_t byteCount);
// Returns just after a vertical retrace has begun; called during one, waits for the next.
// The retrace signal lasts two scan lines, 64 us: an interrupt handler that holds the
// processor longer (the music's, writing a chord to the OPL2 at 45 us a write) can hide all
// of it from the wait's polls. So a handler that sees the signal sets
// retraceSeenByInterrupt, and the wait takes that for the retrace it was waiting for.
void waitRetrace();
extern RETRACE_RUN_LOCAL volatile bool retraceSeenByInterrupt;
// Sets retraceSeenByInterrupt when the retrace signal is on: for interrupt handlers, at
// least every 50 us while they run.
void noteRetraceSignal();
// CRTC registers 0x0C and 0x0D, written back to back with interrupts disabled.
void setStartAddress(uint16_t value);
// Waits for a retrace, then programs the line compare from the value's low nine bits.
void setSplitLine(uint16_t value);
