#pragma once
// The show's sound alone as a FLAC file: the same samples as the WAV file of the same run,
// encoded losslessly as the run goes, so that a long run takes no more memory than a short one.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "render/frame_sink.h"

namespace render {

// Writes to an open, seekable file (the header's sample count and checksum come last);
// the file's sample 0 is the dot `originDot`, the span's first retrace.
std::unique_ptr<FrameSink> openFlacWriter(std::FILE* out, const std::filesystem::path& name, uint64_t originDot);

}  // namespace render
