#pragma once
// Animated lossless WebP through libwebp's animation encoder, which keeps only what changed
// from frame to frame itself. Its time counts milliseconds, so it shows every retrace.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "render/picture_sink.h"

namespace render {

struct WebpSettings {
    unsigned width = 0;
    unsigned height = 0;
    bool loop = true;  // forever
};

std::unique_ptr<PictureSink> openWebpWriter(std::FILE* out, const std::filesystem::path& name,
                                          const WebpSettings& settings);

}  // namespace render
