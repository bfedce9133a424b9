#pragma once
// The show's music out of the host's speakers, for the window and the terminal alike: the
// card's writes go from the show's thread through a queue to SDL's audio thread, which plays
// them on the chip as the run's clock reaches them (sound_stream.h).
#include <cstdint>
#include <memory>
#include <string>

#include "frontend/live_run.h"
#include "pc/virtual_pc.h"

namespace frontend {

struct SoundOptions {
    // A show without music plays as it always did, with no audio device opened for it.
    bool showHasMusic = false;
    bool mute = false;
    // Of the chip's amplitude, 0 to 100, over the show's own volume.
    unsigned volumePercent = 100;
    // Sample frames a buffer at 48 kHz: 480 is 10 ms, which the sound lags its clock by.
    unsigned bufferFrames = 480;
    // Says on standard error, at the end, how the sound kept with the show.
    bool report = false;
};

// The sound while it plays; it stops when this goes.
class PlayerSound {
public:
    virtual ~PlayerSound() = default;
};

// Opens the host's audio device and hands it the PC's card, before the show's thread starts.
// Null for a show without music, when muted, or when there is no device to play on: then the
// show plays on silent, and `silence` is set to the line for standard error that says why.
std::unique_ptr<PlayerSound> startPlayerSound(pc::VirtualPc& pc, LiveRun& live, const SoundOptions& options,
                                              std::string& silence);

inline std::string noSoundLine(const std::string& why) {
    return "retrace: no sound (" + why + "); the show plays silent\n";
}

}  // namespace frontend
