/*
 * Resamples the chip by linear interpolation, keeping the two chip samples around the output and
 * the position between them across calls, so successive renders join without a seam.
 */
#include "synth/opl_synth.h"

namespace synth {

int16_t OplSynth::nextSample() {
    // The chip's samples are 48 000 units apart and the output's 49 716.
    while (position_ >= synthSampleRate) {
        position_ -= synthSampleRate;
        previous_ = current_;
        current_ = chip_.nextSample();
    }
    const int32_t difference = int32_t{current_} - previous_;
    const int32_t value =
        previous_ + difference * static_cast<int32_t>(position_) / static_cast<int32_t>(synthSampleRate);
    // From position 0 this gives 49716, which the next call reduces to 1716 by taking one chip
    // sample; about every 28th output takes two.
    position_ += oplNativeRate;
    return static_cast<int16_t>(value);
}

void OplSynth::renderStereo(int16_t* interleaved, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const int16_t sample = nextSample();
        interleaved[2 * i] = sample;
        interleaved[2 * i + 1] = sample;
    }
}

}  // namespace synth
