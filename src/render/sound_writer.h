#pragma once
// The show's sound alone as a WAV file: the OPL2 writes a run records, synthesized by Nuked
// OPL3 (AdPlug's CNemuopl) at 48 kHz, 16-bit stereo. Each write reaches the chip at the
// sample its dot rounds to, counted from the absolute dot, so that no rounding adds up
// over a long run; the file's sample 0 is the span's first retrace.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "pc/opl2.h"
#include "render/frame_sink.h"

class CNemuopl;

namespace render {

constexpr uint32_t soundSampleRate = 48000;
constexpr unsigned soundChannels = 2;

// The sample (of soundSampleRate, counted from dot 0) nearest a moment of the PC's clock.
int64_t sampleAtDot(int64_t dot);

// Synthesizes the writes it is handed in the order the run makes them. Writes before
// `originDot` set up the chip (and its envelopes run on) without being heard in the file.
class OplSynthesis : public pc::OplRecorder {
public:
    explicit OplSynthesis(uint64_t originDot);
    ~OplSynthesis() override;
    void oplWritten(const pc::OplWrite& write) override;
    // The samples from the origin to `endDot` (a moment since the origin), interleaved
    // left and right; the chip plays on to the end with the last writes it had.
    std::vector<int16_t> finish(uint64_t endDot);

private:
    // Runs the chip up to sample `target` of the file (negative before the origin).
    void advanceTo(int64_t target);

    std::unique_ptr<CNemuopl> chip_;
    const uint64_t originDot_;
    int64_t position_;  // the next sample the chip makes, from the origin
    std::vector<int16_t> samples_;
};

// A RIFF WAVE file of 16-bit PCM at soundSampleRate in soundChannels.
std::vector<uint8_t> wavFile(const std::vector<int16_t>& interleaved);

// The export's sink for .wav: it takes no pictures, only the run's OPL writes from the
// span's first retrace at `originDot`, and writes the file whole at finish.
class SoundSink : public FrameSink {
public:
    SoundSink(std::FILE* out, std::filesystem::path name, uint64_t originDot);
    void addFrame(const display::Frame&, FrameTime) override {}
    void finish(uint64_t endDot) override;
    pc::OplRecorder* oplRecorder() override { return &synthesis_; }
    bool wantsPictures() const override { return false; }

private:
    std::FILE* out_;
    std::filesystem::path name_;
    OplSynthesis synthesis_;
};

}  // namespace render
