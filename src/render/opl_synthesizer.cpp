#include "render/opl_synthesizer.h"

#include <adplug/nemuopl.h>

#include <algorithm>

#include "pc/timing.h"

namespace render {

namespace {

// The chip is handed at most this many samples a call, as its count is an int.
constexpr size_t chunkFrames = 4096;

}  // namespace

// round(dot * rate / dotsPerSecond), halves away from zero, in 128 bits: a run's dots times
// 48 000 leave 64 bits after 12 years of it.
int64_t sampleAtDot(int64_t dot) {
    const __int128 scaled = static_cast<__int128>(dot) * soundSampleRate;
    const __int128 half = pc::dotsPerSecond / 2;
    return static_cast<int64_t>(scaled >= 0 ? (scaled + half) / pc::dotsPerSecond
                                            : -((-scaled + half) / pc::dotsPerSecond));
}

OplSynthesizer::OplSynthesizer() : chip_(std::make_unique<CNemuopl>(static_cast<int>(soundSampleRate))) {
    chip_->init();
    // An OPL2 program's writes all go to the first of the OPL3's register sets, where the
    // chip starts in its OPL2 mode.
    chip_->setchip(0);
}

OplSynthesizer::~OplSynthesizer() = default;

void OplSynthesizer::write(uint8_t index, uint8_t value) {
    chip_->write(index, value);
}

void OplSynthesizer::generate(int16_t* out, size_t frames) {
    while (frames > 0) {
        const size_t count = std::min(frames, chunkFrames);
        chip_->update(out, static_cast<int>(count));
        out += count * soundChannels;
        frames -= count;
    }
}

}  // namespace render
