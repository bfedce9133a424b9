#pragma once
// Where an export's frames go: one writer per file format, fed the pictures in order.
#include <cstdint>
#include <optional>

#include "render/frame_picture.h"

namespace pc {
class OplRecorder;
}

namespace render {

struct FrameTime {
    uint64_t frame = 0;  // counted from 0
    uint64_t dot = 0;    // the moment its retrace started, in dots since the first frame's
};

class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void addFrame(const FramePicture& picture, FrameTime time) = 0;
    // The run's span ends at the given dot: the last frame lasts until then.
    virtual void finish(uint64_t endDot) = 0;
    // The frames the file holds, once finished: formats that time each frame on its own
    // show a frame like the one before by showing that one longer. Nothing where every
    // frame added is a frame of the file.
    virtual std::optional<uint64_t> framesInFile() const { return std::nullopt; }
    // A sink of the run's sound hears the card's writes here, from before the run starts.
    virtual pc::OplRecorder* oplRecorder() { return nullptr; }
    // Whether addFrame looks at the picture: a sink of sound alone only counts the time.
    virtual bool wantsPictures() const { return true; }
};

}  // namespace render
