#pragma once
// The animation and video writers: each takes the frames scaled to the one size of its file
// (scaled_picture.h), in order. ScalingSink makes one a FrameSink.
#include <cstdint>
#include <memory>
#include <optional>

#include "render/frame_sink.h"
#include "render/scaled_picture.h"

namespace render {

class PictureSink {
public:
    virtual ~PictureSink() = default;
    virtual void addFrame(const ScaledPicture& picture, FrameTime time) = 0;
    // As FrameSink's.
    virtual void finish(uint64_t endDot) = 0;
    virtual std::optional<uint64_t> framesInFile() const { return std::nullopt; }
    virtual pc::OplRecorder* oplRecorder() { return nullptr; }
};

// Scales each frame to the writer's size in the given look and hands it on.
class ScalingSink : public FrameSink {
public:
    ScalingSink(FrameSize size, display::Look look, std::unique_ptr<PictureSink> writer)
        : scaler_(size, look), writer_(std::move(writer)) {}

    void addFrame(const display::Frame& frame, FrameTime time) override {
        writer_->addFrame(scaler_.scale(frame), time);
    }
    void finish(uint64_t endDot) override { writer_->finish(endDot); }
    std::optional<uint64_t> framesInFile() const override { return writer_->framesInFile(); }
    pc::OplRecorder* oplRecorder() override { return writer_->oplRecorder(); }

private:
    FrameScaler scaler_;
    std::unique_ptr<PictureSink> writer_;
};

}  // namespace render
