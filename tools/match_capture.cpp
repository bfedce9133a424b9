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
#include <string>
#include <vector>

#include "capture_frames.h"
#include "capture_match.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: match_capture RENDER_DIR CAPTURE RATE\n");
        return 2;
    }
    try {
        const double rate = capture::parseRate(argv[3]);
        capture::CaptureMatcher matcher;
        uint64_t lastRendered = 0;
        for (capture::RenderedFrame& frame : capture::readRenderedFrames(argv[1])) {
            lastRendered = frame.retrace;
            matcher.addRendered(frame.retrace, std::move(frame.key));
        }
        for (const std::string& key : capture::readCapturedFrames(argv[2])) matcher.addCaptured(key);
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
