#include "frontend/sound_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace frontend {

SoundStream::SoundStream(OplWriteQueue& writes, unsigned volumePercent)
    : writes_(writes), volume_(static_cast<int>(std::min(volumePercent, 100u))) {}

void SoundStream::makeUntil(int16_t* out, size_t& made, size_t until) {
    if (until <= made) return;
    chip_.generate(out + made * render::soundChannels, until - made);
    made = until;
}

void SoundStream::fill(int16_t* out, size_t frames, const SoundAim& aim) {
    if (!aim.begun) {
        std::memset(out, 0, frames * render::soundChannels * sizeof(int16_t));
        return;
    }
    if (!started_) {
        // The first buffer ends where the clock stands: the device plays it from now on.
        position_ = aim.targetSample - static_cast<int64_t>(frames);
        started_ = true;
    }
    const int64_t advance = soundAdvance(position_, frames, aim);
    const int64_t end = position_ + advance;
    // Each write at its sample's share of the buffer: its own sample when the advance is the
    // buffer's length; a write older than the buffer (a show that caught up) at its start.
    size_t made = 0;
    for (const pc::OplWrite* write = writes_.front(); write; write = writes_.front()) {
        const int64_t sample = render::sampleAtDot(static_cast<int64_t>(write->dot));
        if (sample >= end) break;
        const int64_t into = std::max<int64_t>(sample - position_, 0);
        makeUntil(out, made, advance > 0 ? static_cast<size_t>(into * static_cast<int64_t>(frames) / advance) : 0);
        chip_.write(write->index, write->value);
        writes_.pop();
    }
    makeUntil(out, made, frames);
    if (volume_ < 100)
        for (size_t i = 0; i < frames * render::soundChannels; ++i)
            out[i] = static_cast<int16_t>(out[i] * volume_ / 100);

    ++tally_.buffers;
    if (advance != static_cast<int64_t>(frames)) ++tally_.corrected;
    if (aim.horizonSample < position_ + static_cast<int64_t>(frames)) ++tally_.held;
    position_ = end;
    tally_.lastError = std::min(aim.targetSample, aim.horizonSample) - position_;
    if (position_ >= static_cast<int64_t>(render::soundSampleRate) &&
        std::abs(tally_.lastError) > std::abs(tally_.largestError))
        tally_.largestError = tally_.lastError;
}

void SoundStream::noteFillTime(int64_t nanoseconds) {
    tally_.longestFill = std::max(tally_.longestFill, nanoseconds);
}

}  // namespace frontend
