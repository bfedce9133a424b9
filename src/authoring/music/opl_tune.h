#pragma once
// A tune as the OPL2 plays it: register writes and instrument loads, each at its tick of
// the music's timer, and their encoding as a music block (music/music_block.h).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "music/music_block.h"

namespace authoring {

using MusicInstrumentBytes = std::array<uint8_t, musicInstrumentBytes>;

struct OplEvent {
    enum Kind : uint8_t { Write, Load };
    uint32_t tick;
    Kind kind;
    uint8_t target;  // Write: the register; Load: the voice
    uint8_t value;   // Write: the byte written; Load: the instrument's index in the table
};

struct OplTune {
    uint16_t pitDivisor = defaultMusicPitDivisor;
    std::vector<OplEvent> events;  // in time order
    std::vector<MusicInstrumentBytes> instruments;
    // The first event a looping tune goes back to: what comes before it is set up once.
    size_t loopEvent = 0;
    // The tune's length: MusicEnd comes at this tick, after the last event's.
    uint32_t endTick = 0;
    uint32_t notesDropped = 0;
};

// The music timer's ticks a second at a PIT divisor.
double musicTicksPerSecond(uint16_t pitDivisor);

// The tick nearest to `seconds`, from the absolute time so that no rounding accumulates.
uint32_t musicTickAt(double seconds, uint16_t pitDivisor);

// Leaves out the writes of a tick that a later write of the same tick makes void: a register
// written again, an instrument loaded again into the voice, a key struck and let go within
// the tick. A key sounding before the tick and struck again in it keeps its release, so the
// note starts anew. The chip ends each tick as it would have.
void collapseTicks(OplTune& tune);

// Moves instrument loads out of a crowded tick (more than three loads' writes) into the
// quietest of the ticks before it, at most `window` ticks earlier, on a voice that is free
// then: keyed off and not written since. A chord of nine new instruments is 99 writes in
// one tick, several milliseconds of the interrupt on a slow processor, enough to hide a
// retrace from the frame loop; spread out, no tick holds more than a few. The voice only
// takes its next instrument in the last milliseconds of the previous note's release.
void spreadInstrumentLoads(OplTune& tune, uint32_t window);
// The block's bytes: header, table, events. Waits join the events of one tick to the next.
std::vector<uint8_t> encodeMusicBlock(const OplTune& tune, bool loop);

// The same writes, played again at `volumePercent` of their amplitude: the level of every
// operator that sounds (the carrier; the modulator too where the connection adds them) is
// lowered by the steps of 0.75 dB that make the percentage.
void attenuateTune(OplTune& tune, unsigned volumePercent);
uint8_t attenuationSteps(unsigned volumePercent);

}  // namespace authoring
