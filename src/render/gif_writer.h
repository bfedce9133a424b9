#pragma once
// Animated GIF through giflib: every frame's exact colours (no dithering, no quantising),
// only the rectangle that changed, a local colour table only where the colours did.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "render/picture_sink.h"

namespace render {

struct GifSettings {
    unsigned width = 0;
    unsigned height = 0;
    bool loop = true;  // forever
};

// Writes to an open file; `name` is for messages. Frames must lie at least two retraces
// apart, as browsers slow down delays under two hundredths of a second.
std::unique_ptr<PictureSink> openGifWriter(std::FILE* out, const std::filesystem::path& name,
                                         const GifSettings& settings);

// A GIF delay is in hundredths of a second; each frame's is the difference of the rounded
// moments, so the time line never drifts from the run's.
constexpr uint64_t hundredthsAtDot(uint64_t dot, uint64_t dotsPerSecond) {
    return (dot * 100 + dotsPerSecond / 2) / dotsPerSecond;
}

}  // namespace render
