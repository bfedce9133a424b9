#pragma once
// Video files through FFmpeg's libraries: H.264 in MP4, or lossless FFV1 in Matroska or
// H.264 RGB at qp 0, at a constant frame rate.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "render/frame_schedule.h"
#include "render/picture_sink.h"

namespace render {

enum class VideoCodec {
    H264,          // yuv420p, for browsers and video sites
    H264Lossless,  // RGB at qp 0
    Ffv1,          // RGB, lossless
};

struct VideoSettings {
    unsigned width = 0;
    unsigned height = 0;
    FrameRate rate;
    VideoCodec codec = VideoCodec::H264;
    const char* container = "mp4";    // FFmpeg's name of the muxer
    std::string preset = "veryfast";  // x264's speed preset
};

// Writes to an open, seekable file; `name` is for messages. Frame n of the sink is shown at
// n / rate seconds.
std::unique_ptr<PictureSink> openVideoWriter(std::FILE* out, const std::filesystem::path& name,
                                           const VideoSettings& settings);

}  // namespace render
