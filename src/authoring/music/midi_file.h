#pragma once
// Standard MIDI files (format 0 and 1): every track's channel messages merged into one list
// in time order, each at its time in seconds as the tempo map gives it, exactly: a time is
// kept as a fraction, so a note late in a long tune lands where the file puts it.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace authoring {

// A moment of the tune: `numerator / denominator` seconds.
struct MidiTime {
    unsigned __int128 numerator;
    uint64_t denominator;
};

struct MidiMessage {
    MidiTime time;
    uint8_t status;  // 0x80-0xEF: the kind in the high nibble, the channel in the low
    uint8_t data1;
    uint8_t data2;
};

struct MidiTune {
    uint16_t format;
    uint16_t tracks;
    std::vector<MidiMessage> messages;  // in time order; at one time, in file order
    MidiTime end;                       // the latest end of track
    uint32_t tempoChanges;
};

// Faults are thrown as InputError naming `name`, the track and the byte where they lie.
MidiTune readMidiFile(std::span<const uint8_t> bytes, const std::string& name);

bool isMidiFile(std::span<const uint8_t> bytes);

}  // namespace authoring
