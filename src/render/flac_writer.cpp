#include "render/flac_writer.h"

#include "render/audio_track.h"
#include "render/muxed_file.h"
#include "render/sound_writer.h"

namespace render {

namespace {

class FlacWriter : public FrameSink {
public:
    FlacWriter(std::FILE* out, const std::filesystem::path& name, uint64_t originDot)
        : file_(out, name, "flac", "the sound"), track_(file_, AudioCodec::Flac), synthesis_(originDot) {
        file_.writeHeader();
    }

    // Each retrace's moment has all the writes before it, so the sound up to it is final.
    void addFrame(const display::Frame&, FrameTime time) override {
        track_.add(synthesis_.takeUntil(sampleAtDot(static_cast<int64_t>(time.dot))));
    }

    void finish(uint64_t endDot) override {
        track_.add(synthesis_.finish(endDot));
        track_.finish();
        file_.finish();
    }

    pc::OplRecorder* oplRecorder() override { return &synthesis_; }
    bool wantsPictures() const override { return false; }

private:
    MuxedFile file_;
    AudioTrack track_;
    OplSynthesis synthesis_;
};

}  // namespace

std::unique_ptr<FrameSink> openFlacWriter(std::FILE* out, const std::filesystem::path& name, uint64_t originDot) {
    return std::make_unique<FlacWriter>(out, name, originDot);
}

}  // namespace render
