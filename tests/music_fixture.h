#pragma once
// Tunes and banks written byte by byte for the music tests: MIDI files, a General MIDI bank
// in the GENMIDI layout, a DOSBox raw OPL capture, and the writes a block plays.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace fixture {

class MidiTrack {
public:
    // A channel message or any raw event after `delta` ticks.
    MidiTrack& event(uint32_t delta, std::initializer_list<uint8_t> bytes);
    MidiTrack& tempo(uint32_t delta, uint32_t microsecondsPerQuarter);
    MidiTrack& sysex(uint32_t delta, std::initializer_list<uint8_t> bytes);
    MidiTrack& meta(uint32_t delta, uint8_t type, const std::string& text);
    // End of track; without it the track ends where its bytes do.
    MidiTrack& end(uint32_t delta = 0);
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> midiFile(uint16_t format, uint16_t division, const std::vector<MidiTrack>& tracks);

// 175 instruments: melodic program p has modulator characteristic p and no note offset,
// except program 1, an octave up (+12); percussion instrument d (note 35 + d) plays its
// fixed note 40 + d with a modulator characteristic of 0x80 + d.
std::vector<uint8_t> genmidiBank();
// The same lump inside a WAD among two other lumps.
std::vector<uint8_t> wadWith(const std::vector<uint8_t>& genmidi);

// A dense General MIDI tune: `notes` notes over `seconds`, on eight melodic channels and
// the drums, each note sounding a while, velocities and programs changing.
std::vector<uint8_t> denseGeneralMidiTune(unsigned notes, unsigned seconds);

struct TimedWrite {
    uint32_t tick;
    uint8_t reg, value;
    bool operator==(const TimedWrite&) const = default;
};

// A DOSBox raw OPL capture, version 2: one chip, each write at its millisecond from the
// start (in time order), the delays between them written as the format has them.
std::vector<uint8_t> dro2File(const std::vector<TimedWrite>& writesAtMilliseconds);

// One sine on voice 0's carrier, as a DRO capture: the modulator silent, the carrier's attack
// instant and its level held, keyed on at `onMs` and off at `offMs`; `sustainRelease` is
// the carrier's register 0x83 (0: it sounds on after the key-off).
std::vector<uint8_t> sineVoiceDro(uint32_t onMs, uint32_t offMs, uint8_t sustainRelease = 0x00);

// An id Software music file (type 1: its length first, an empty footer after), each write `ticks` of 560 Hz after
// the start.
std::vector<uint8_t> imfFile(const std::vector<TimedWrite>& writesAt560Hz);

// Every write a music block makes up to MusicEnd, at its tick.
std::vector<TimedWrite> blockWrites(const std::vector<uint8_t>& block);

}  // namespace fixture
