#pragma once
// General MIDI instrument banks for the OPL2 in the DMX format: the GENMIDI lump of a Doom
// WAD, or the same bytes as an .op2 file. After the 8 bytes "#OPL_II#", 175 instruments of
// 36 bytes (the 128 General MIDI programs, then the 47 percussion instruments for notes 35
// to 81), then 175 names of 32 bytes:
//   +0  flags: 1 fixed pitch, 4 two voices
//   +2  fine tuning of the second voice (128 = none)
//   +3  the note a fixed-pitch instrument plays
//   +4  the first voice, +20 the second, each 16 bytes:
//       modulator 0x20, 0x60, 0x80, 0xE0 values, its key scale (0x40 bits 6-7), its level
//       (0x40 bits 0-5), feedback and connection (0xC0), the carrier's six the same way, a
//       byte unused, and the offset added to the note (signed, 16 bits)
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace authoring {

constexpr unsigned genmidiInstruments = 175;
constexpr unsigned genmidiMelodic = 128;
constexpr uint8_t genmidiFirstDrum = 35, genmidiLastDrum = 81;

struct OplOperator {
    uint8_t characteristic;  // 0x20: tremolo, vibrato, sustain, key scale rate, multiple
    uint8_t attackDecay;     // 0x60
    uint8_t sustainRelease;  // 0x80
    uint8_t waveform;        // 0xE0
    uint8_t keyScale;        // 0x40 bits 6-7
    uint8_t level;           // 0x40 bits 0-5: attenuation in steps of 0.75 dB
};

// One of an instrument's two voices.
struct BankVoice {
    OplOperator modulator, carrier;
    uint8_t feedback;  // 0xC0: feedback in bits 1-3, bit 0 set when both operators sound
    int16_t noteOffset;
};

struct BankInstrument {
    bool fixedPitch;
    bool twoVoices;      // the second voice sounds with the first where a voice is free
    uint8_t fineTuning;  // the second voice's detune: (fineTuning / 2 - 64) / 32 semitones
    uint8_t fixedNote;
    BankVoice voices[2];
    std::string name;
};

struct InstrumentBank {
    std::string name;  // the file it came from, for messages
    std::array<BankInstrument, genmidiInstruments> instruments;
};

// `bytes` is a GENMIDI lump, an .op2 file or a WAD holding a GENMIDI lump; faults are
// thrown as InputError naming `name`.
InstrumentBank readInstrumentBank(std::span<const uint8_t> bytes, const std::string& name);

// Where Debian's freedoom package puts the WADs looked in, in order.
extern const char* const defaultBankFiles[2];

// The bank a project without `bank` uses: the GENMIDI lump of the first of `files` there
// is, Debian's freedoom package. Throws InputError naming the package when none is.
InstrumentBank defaultInstrumentBank(std::span<const char* const> files = defaultBankFiles);

}  // namespace authoring
