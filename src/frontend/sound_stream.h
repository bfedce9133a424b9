#pragma once
// The player's sound, buffer by buffer as the audio device asks for it: the card's writes
// taken from the queue and played by the chip at the samples the pace (sound_pace.h) gives
// them, at the listener's volume. Runs on the device's thread and never waits.
#include <cstddef>
#include <cstdint>

#include "frontend/opl_write_queue.h"
#include "frontend/sound_pace.h"
#include "render/opl_synthesizer.h"

namespace frontend {

// How the sound kept with the show, for the report at the end of a run.
struct SoundTally {
    uint64_t buffers = 0;
    // Buffers whose advance was not their own length: corrected, caught up or held.
    uint64_t corrected = 0;
    // Buffers the show's horizon held back: the show had not made the writes yet.
    uint64_t held = 0;
    // The picture's sample less the end of the last buffer, and the largest such error after
    // the first second, in samples: the aim's target, or where the show runs late, the retrace
    // it has reached, which is what the window shows.
    int64_t lastError = 0;
    int64_t largestError = 0;
    // The longest a buffer took to make, in nanoseconds.
    int64_t longestFill = 0;
};

class SoundStream {
public:
    // volumePercent: of the chip's own amplitude, 0 to 100.
    SoundStream(OplWriteQueue& writes, unsigned volumePercent);

    // Fills `frames` sample frames, left and right interleaved.
    void fill(int16_t* out, size_t frames, const SoundAim& aim);
    // The show's sample the next buffer starts at.
    int64_t position() const { return position_; }
    const SoundTally& tally() const { return tally_; }
    void noteFillTime(int64_t nanoseconds);

private:
    // Runs the chip for the buffer's frames from `made` to `until`.
    void makeUntil(int16_t* out, size_t& made, size_t until);

    OplWriteQueue& writes_;
    render::OplSynthesizer chip_;
    const int volume_;
    bool started_ = false;
    int64_t position_ = 0;
    SoundTally tally_;
};

}  // namespace frontend
