#pragma once
// A MIDI tune played on the OPL2's nine voices through a General MIDI bank, as the writes a
// driver of the time would make: a voice loaded with the note's instrument when it holds
// another, the carrier's level from velocity, channel volume and expression, the frequency
// from the note, the instrument's offset and the pitch bend, and the key bit. Channel 10
// plays the bank's percussion instruments by note. When a tenth note wants to sound, the
// voice given up is the one whose note matters least: one held only by the sustain pedal,
// then a drum, then a melodic note; the oldest of them. Its note is counted as dropped.
// An instrument of two voices takes a second voice only where one is free, and gives it up
// first, its note sounding on in the first.
#include <string>
#include <vector>

#include "authoring/music/genmidi_bank.h"
#include "authoring/music/midi_file.h"
#include "authoring/music/opl_tune.h"

namespace authoring {

struct MidiPlayback {
    OplTune tune;
    uint32_t notes = 0;          // notes started
    uint32_t mostAtOnce = 0;     // the most notes that wanted to sound at one time
    uint32_t drumsUnplayed = 0;  // drum notes outside 35-81, for which the bank has nothing
};

MidiPlayback playMidiOnOpl(const MidiTune& midi, const InstrumentBank& bank, unsigned volumePercent,
                           uint16_t pitDivisor = defaultMusicPitDivisor);

// The OPL2's frequency number and block (octave) for a note, fractional for a bend: the
// chip sounds fnum * 49716 / 2^(20 - block) Hz.
struct OplFrequency {
    uint16_t fnum;
    uint8_t block;
};
OplFrequency oplFrequency(double midiNote);

}  // namespace authoring
