#pragma once
// Reading the two sides of a capture comparison into frame keys (capture_match.h): the
// frames retrace rendered with `render --raw`, and a video capture decoded to raw pal8.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace capture {

struct RenderedFrame {
    uint64_t retrace;
    std::string key;
    // A scan-out whose two scan lines of some pixel row differ (a split at an even line
    // compare falls between them), which a capture of 200 rows cannot show.
    bool pairsDiffer = false;
};

// Every mode 0x13 frame-NNNNNN.png of a `render` folder, in rising retrace order: video
// memory at the retrace (320 x 200, `--raw`) or the scan-out (320 x 400, of which the
// second scan line of each pixel row is kept, as DOSBox draws a split); frames of other
// modes (text mode is 720 x 400) are passed over. Throws InputError for a folder that
// holds none.
std::vector<RenderedFrame> readRenderedFrames(const std::filesystem::path& folder);

// The frames of a capture decoded with `ffmpeg -i IN -f rawvideo -pix_fmt pal8 OUT`: per
// frame 64000 indices, then 256 palette entries of four bytes, blue, green, red, unused.
// Throws InputError for a file that cannot be read or ends in a partial frame.
std::vector<std::string> readCapturedFrames(const std::filesystem::path& file);

// A frame rate as a number or a fraction (ffprobe's r_frame_rate); throws InputError.
double parseRate(const std::string& text);

}  // namespace capture
