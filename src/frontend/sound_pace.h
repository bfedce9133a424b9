#pragma once
// Where the player's sound should stand, and how far each buffer the audio device asks for
// moves it through the show. The chip always makes its samples at the device's own rate, so
// the pitch never bends; what follows the show's clock is which of the show's samples, and
// so which of its writes, each buffer covers. A device's crystal is not the host's clock:
// left alone, 50 parts in a million part the sound from the picture by 30 ms in ten minutes.
#include <cstddef>
#include <cstdint>

#include "frontend/live_run.h"

namespace frontend {

struct SoundAim {
    // Whether the run's clock has begun; before it, the sound is silence.
    bool begun = false;
    // The show's sample (48 kHz from dot 0) the picture has reached now.
    int64_t targetSample = 0;
    // The show's sample up to which it has made its writes: no buffer goes past it.
    int64_t horizonSample = 0;
};

// On the clock, the sample of the clock's moment now; locked to the display, the show moves
// one retrace a refresh, and the picture on screen is the retrace before the one the show has
// reached.
SoundAim soundAim(const LivePace& pace, int64_t nowNanoseconds);

// The sound's error a buffer is let keep, less than the picture's own present can land apart
// from its moment, so that a steady device plays the show's samples one for one.
constexpr int64_t soundDeadbandSamples = 192;  // 4 ms
// Beyond this the buffer catches up, or waits, all at once (a host that stalled).
constexpr int64_t soundJumpSamples = 4800;  // 100 ms

// How many of the show's samples the next buffer of `frames` covers, from `position`: the
// frames themselves while the buffer's end stays within the deadband of the aim's target, half
// the error more or less (at most half the buffer) beyond it, where a device that drifts d
// samples a buffer settles 2d past the deadband; the whole error beyond the jump; never past
// the horizon, never backwards.
int64_t soundAdvance(int64_t position, size_t frames, const SoundAim& aim);

}  // namespace frontend
