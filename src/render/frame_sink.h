#pragma once
// Where a recorded run's frames go: one sink per output form (an animation, a video, a
// sequence of PNG files, a sound file), fed the frames of its schedule in order.
#include <cstdint>
#include <optional>

#include "display/frame.h"

namespace pc {
class OplRecorder;
}

namespace render {

struct FrameTime {
    uint64_t frame = 0;  // counted from 0
    uint64_t dot = 0;    // the moment its retrace started, in dots since the first frame's
    // The retrace it shows, counted from 1 (after a show's exit, the one the held screen
    // stands for).
    uint64_t retrace = 0;
};

class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void addFrame(const display::Frame& frame, FrameTime time) = 0;
    // The run's span ends at the given dot: the last frame lasts until then.
    virtual void finish(uint64_t endDot) = 0;
    // The frames the output holds, once finished: formats that time each frame on its own
    // show a frame like the one before by showing that one longer. Nothing where every
    // frame added is a frame of the output.
    virtual std::optional<uint64_t> framesInFile() const { return std::nullopt; }
    // A sink of the run's sound hears the card's writes here, from before the run starts.
    virtual pc::OplRecorder* oplRecorder() { return nullptr; }
    // Whether addFrame looks at the frame's image: a sink of sound alone only counts the
    // time, and one of video memory reads the PC's memory instead. Asked before each frame.
    virtual bool wantsPictures() const { return true; }
};

}  // namespace render
