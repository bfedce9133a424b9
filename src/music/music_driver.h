#pragma once
// The music driver: it replays the show's music block (music_block.h) from the timer
// interrupt. prepareMusic, at the start of the show, checks the block (its magic, version,
// sizes within the memory there is, and a tick no faster than fastestMusicPitDivisor) and
// looks for the card; startMusic, at the first frame, hooks interrupt 8 and sets PIT channel 0 to the
// block's tick; every tick then counts down to the next events and writes them; stopMusic
// silences the card and gives the timer and the vector back as DOS had them. Without a
// block, or without a card, none of them touches anything.
#include <stdint.h>

#include "machine/machine.h"
#include "music/music_block.h"

// The interrupt 8 handler startMusic found: the BIOS's. The DOS build's interrupt entry
// reaches it through the code segment, as the keyboard's does previousKeyboardHandler.
extern RETRACE_RUN_LOCAL FarAddress previousTimerHandler;

enum class TimerVerdict : uint8_t {
    // Continue in previousTimerHandler as if the interrupt had gone there directly: the
    // BIOS counts its tick and ends the interrupt.
    Chain,
    // The interrupt is ended: return from it.
    Ended,
};

// The PIT channel 0 settings: the music's rate generator, and the BIOS's square wave at
// divisor 0 (65536), 18.2 ticks a second, which stopMusic puts back.
constexpr uint16_t pitChannel0Port = 0x40;
constexpr uint16_t pitControlPort = 0x43;
constexpr uint8_t pitChannel0RateGenerator = 0x34;
constexpr uint8_t pitChannel0SquareWave = 0x36;
constexpr uint8_t timerVector = 8;

void prepareMusic();
void startMusic();
void stopMusic();

// Interrupt 8 while the music plays, entered with interrupts disabled: the events due at
// this tick, then a chain to the BIOS each time the ticks have added up to 65536 PIT
// clocks (its 18.2 a second), or else the end of the interrupt. The machine's interrupt
// entry (timerInterruptEntry) keeps the registers and makes the jump or the return.
TimerVerdict musicTimerInterrupt();
