/*
 * Works out where the sound should stand and how many of the show's samples a buffer should cover.
 * soundAim gives the target and the horizon, and soundAdvance steers towards the one without
 * passing the other.
 */
#include "frontend/sound_pace.h"

#include <algorithm>

#include "pc/timing.h"
#include "render/opl_synthesizer.h"

namespace frontend {

SoundAim soundAim(const LivePace& pace, int64_t nowNanoseconds) {
    SoundAim aim;
    aim.begun = pace.clockStartNanoseconds != 0;
    aim.horizonSample = render::sampleAtDot(static_cast<int64_t>(pace.reachedDot));
    if (pace.sync == Sync::Clock) {
        const int64_t since = nowNanoseconds - pace.clockStartNanoseconds;
        // Before the start the difference is negative and would wrap as unsigned, so its size is
        // converted and the sign put back.
        const int64_t dots = static_cast<int64_t>(pc::dotsFromNanoseconds(static_cast<uint64_t>(std::abs(since))));
        aim.targetSample = render::sampleAtDot(since < 0 ? -dots : dots);
    } else {
        const auto reached = static_cast<int64_t>(pace.reachedDot);
        aim.targetSample = render::sampleAtDot(std::max<int64_t>(reached - static_cast<int64_t>(pc::dotsPerFrame), 0));
    }
    return aim;
}

int64_t soundAdvance(int64_t position, size_t frames, const SoundAim& aim) {
    const auto length = static_cast<int64_t>(frames);
    const int64_t error = aim.targetSample - (position + length);
    int64_t advance = length;
    if (std::abs(error) > soundJumpSamples)
        advance = length + error;
    else if (std::abs(error) > soundDeadbandSamples)
        advance = length + std::clamp(error / 2, -length / 2, length / 2);
    return std::clamp<int64_t>(advance, 0, std::max<int64_t>(aim.horizonSample - position, 0));
}

}  // namespace frontend
