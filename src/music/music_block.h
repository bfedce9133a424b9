#pragma once
// The music block: an optional tune that a show file carries after its player, as the OPL2
// register writes that play it, each at its tick of a fixed timer rate. A show without music
// has no music block. The tools turn a tune (a MIDI file through an instrument bank, or an
// AdLib format) into this form; the player's timer interrupt replays it, so both machines
// make the same writes at the same moments and the player needs no knowledge of MIDI.
//
// Layout (little-endian), from the block's first byte:
//   MusicHeader
//   instrumentCount instruments of musicInstrumentBytes each
//   streamBytes bytes of events
// The block starts on a paragraph boundary, so a real-mode segment can address it from 0.
#include <stdint.h>

constexpr uint32_t musicMagic = 0x554D5452;  // "RTMU"
constexpr uint16_t musicVersion = 1;

// The PIT's input clock, 1.193182 MHz: 105/88 MHz, the NTSC colour burst times 4 / 12.
constexpr uint32_t pitClockNumerator = 105000000;
constexpr uint32_t pitClockDenominator = 88;
// The timer rate the tools choose by default: 1193 PIT clocks, 1000.15 ticks a second, so
// every write lands within a millisecond of the tune's own time.
constexpr uint16_t defaultMusicPitDivisor = 1193;
// The fastest tick the player takes, 2000 a second: a block asking for more (down to one
// interrupt a PIT clock) would leave the processor no time for the frames.
constexpr uint16_t fastestMusicPitDivisor = 596;

enum MusicFlag : uint8_t {
    MusicLoops = 0x01,  // at MusicEnd the stream goes on at loopOffset instead of stopping
};

#pragma pack(push, 1)
struct MusicHeader {
    uint32_t magic;
    uint16_t version;
    // PIT channel 0's divisor for the music's tick (0 stands for 65536, as on the PIT).
    uint16_t pitDivisor;
    uint8_t flags;
    uint8_t instrumentCount;
    // Bytes of events after the instrument table.
    uint32_t streamBytes;
    // Where a looping tune goes on after MusicEnd, counted from the stream's first byte.
    uint32_t loopOffset;
    // The notes of a MIDI tune cut short for want of a voice (65535 for that many or more);
    // 0 for a tune recorded as register writes. The tools report it; the player ignores it.
    uint16_t notesDropped;
};
#pragma pack(pop)
static_assert(sizeof(MusicHeader) == 20, "MusicHeader is 20 bytes");

// One instrument: the register values a voice is loaded with, in the order they are
// written: 0x20, 0x40, 0x60, 0x80, 0xE0 for the modulator, the same five for the carrier,
// then 0xC0 (feedback and connection). Operator offsets of voice v come from
// musicOperatorOffsets.
constexpr uint8_t musicInstrumentBytes = 11;
constexpr uint8_t musicVoices = 9;
// The modulator's register offset of each of the nine two-operator voices; the carrier's
// is 3 more.
constexpr uint8_t musicOperatorOffsets[musicVoices] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};

// The events. A byte from 0x01 to 0xF5 is an OPL2 register index, followed by the byte to
// write to it. The others are commands:
enum MusicEvent : uint8_t {
    // MusicWait n: the next event comes n ticks later (n from 1 to 255).
    MusicWait = 0x00,
    // MusicInstrument v i: voice v (0-8) is loaded with instrument i: 11 writes.
    MusicInstrument = 0xFD,
    // MusicLongWait lo hi: the next event comes lo + 256 hi ticks later (1 to 65535).
    MusicLongWait = 0xFE,
    // The tune's end: a looping tune goes on at loopOffset, another falls silent.
    MusicEnd = 0xFF,
};
constexpr uint8_t musicHighestRegister = 0xF5;
