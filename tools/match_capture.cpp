// Matches a video capture of a show against retrace's rendering of the same show file and
// prints the show frames drawn per second (scripts/bench-dosbox-fps.sh runs it).
//
//   match_capture RENDER_DIR CAPTURE RATE
//
// RENDER_DIR: the output of `retrace render --raw`, frame-NNNNNN.png by retrace number, each
//   video memory as 320 x 200 indices with the DAC as palette (frames of other modes
//   are passed over).
// CAPTURE: the capture decoded to raw pal8 (`ffmpeg -i IN -f rawvideo -pix_fmt pal8 OUT`): per
//   frame 64000 indices, then 256 palette entries of four bytes, blue, green, red, unused.
// RATE: the capture's frames a second, as a number or a fraction (ffprobe's r_frame_rate).
//
// Captured frames that match no rendered frame are ones caught while the show was changing
// video memory or the palette; they are counted and left out.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/indexed_image.h"
#include "capture_match.h"
#include "common/atomic_file.h"
#include "common/input_error.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t capturedFrameBytes = capture::framePixels + 256 * 4;

double parseRate(const std::string& text) {
    const size_t slash = text.find('/');
    char* end = nullptr;
    const double numerator = std::strtod(text.c_str(), &end);
    double denominator = 1;
    if (slash != std::string::npos && end == text.c_str() + slash)
        denominator = std::strtod(text.c_str() + slash + 1, &end);
    if (*end != '\0' || !(numerator > 0) || !(denominator > 0))
        throw InputError("match_capture: the rate '" + text + "' is not a positive number or fraction");
    return numerator / denominator;
}

// Adds every frame-NNNNNN.png of the folder; returns the highest retrace number.
uint64_t addRenderedFrames(const fs::path& folder, capture::CaptureMatcher& matcher) {
    if (!fs::is_directory(folder)) throw InputError(folder, "not a folder of rendered frames");
    uint64_t last = 0, count = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != 16 || name.rfind("frame-", 0) != 0 || entry.path().extension() != ".png") continue;
        const uint64_t retrace = std::strtoull(name.c_str() + 6, nullptr, 10);
        const std::vector<uint8_t> bytes = readWholeFile(entry.path());
        // Outside mode 0x13 the render writes the monitor's view (720 x 400 in text mode), as
        // indexed or true-colour PNG: no show frame.
        constexpr size_t widthAt = 16, heightAt = 20;
        if (bytes.size() < heightAt + 4) throw InputError(entry.path(), "not a PNG image");
        const auto bigEndian = [&](size_t at) {
            return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 |
                   bytes[at + 3];
        };
        if (bigEndian(widthAt) != capture::frameWidth || bigEndian(heightAt) != capture::frameHeight) continue;
        const authoring::IndexedImage image = authoring::readPng(bytes, entry.path().string());
        std::vector<uint8_t> palette;
        for (const authoring::Rgb8& colour : image.palette)
            palette.insert(palette.end(), {colour.red, colour.green, colour.blue});
        matcher.addRendered(retrace, capture::frameKey(image.pixels, palette));
        last = std::max(last, retrace);
        ++count;
    }
    if (count == 0) throw InputError(folder, "holds no 320 x 200 frame-NNNNNN.png: render with --raw");
    return last;
}

void matchCapturedFrames(const fs::path& file, capture::CaptureMatcher& matcher) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw InputError(file, "cannot open the captured frames");
    std::vector<uint8_t> frame(capturedFrameBytes);
    std::vector<uint8_t> palette(256 * 3);
    while (in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size()))) {
        for (unsigned i = 0; i < 256; ++i) {
            const uint8_t* entry = frame.data() + capture::framePixels + i * 4;
            palette[i * 3] = entry[2];
            palette[i * 3 + 1] = entry[1];
            palette[i * 3 + 2] = entry[0];
        }
        matcher.addCaptured(capture::frameKey(std::span(frame).first(capture::framePixels), palette));
    }
    if (in.gcount() != 0)
        throw InputError(file, "ends in a partial frame: not 320 x 200 pal8 frames of " +
                                   std::to_string(capturedFrameBytes) + " bytes");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: match_capture RENDER_DIR CAPTURE RATE\n");
        return 2;
    }
    try {
        const double rate = parseRate(argv[3]);
        capture::CaptureMatcher matcher;
        const uint64_t lastRendered = addRenderedFrames(argv[1], matcher);
        matchCapturedFrames(argv[2], matcher);
        const capture::CaptureSummary& s = matcher.summary();
        std::printf("captured frames: %llu (%.2f s at %.3f a second)\n", static_cast<unsigned long long>(s.captured),
                    static_cast<double>(s.captured) / rate, rate);
        std::printf("matched frames: %llu; unmatched: %llu\n", static_cast<unsigned long long>(s.matched),
                    static_cast<unsigned long long>(s.captured - s.matched));
        if (s.matched == 0) {
            std::fprintf(stderr, "match_capture: no captured frame equals a rendered one\n");
            return 1;
        }
        std::printf(
            "distinct show frames: %llu, rendered retraces %llu to %llu, first seen at captured frames %llu "
            "and %llu\n",
            static_cast<unsigned long long>(s.distinct), static_cast<unsigned long long>(s.firstRetrace),
            static_cast<unsigned long long>(s.lastRetrace), static_cast<unsigned long long>(s.firstAt),
            static_cast<unsigned long long>(s.lastAt));
        if (s.backwards)
            std::printf("frames that matched only an earlier show frame: %llu\n",
                        static_cast<unsigned long long>(s.backwards));
        if (s.lastRetrace == lastRendered)
            std::fprintf(stderr, "match_capture: the capture reached the last rendered frame (%llu): render more\n",
                         static_cast<unsigned long long>(lastRendered));
        std::printf("show frames per second: %.2f\n", s.showFramesPerSecond(rate));
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
