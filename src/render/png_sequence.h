#pragma once
// A recorded run as PNG files in a folder, one a frame, each named frame-NNNNNN.png by the
// retrace it shows: the scan-out at its own size, the CRT look, or mode 0x13's video memory.
#include <cstdint>
#include <optional>
#include <string>

#include "common/atomic_file.h"
#include "render/frame_sink.h"
#include "render/png_files.h"
#include "render/scaled_picture.h"

namespace pc {
class VirtualPc;
}

namespace render {

enum class PngForm {
    // Indexed, with the DAC as the palette in mode 0x13 and the colours used in text mode.
    ScanOut,
    // RGB at the size given.
    CrtLook,
    // Mode 0x13's video memory, 320 x 200 with the DAC as the palette (the scan-out in text
    // mode, which has none).
    VideoMemory,
};

std::string pngFrameName(uint64_t retrace);

class PngSequence : public FrameSink {
public:
    // The files go into `folder`; the video memory form reads `pc`'s memory at each frame.
    // Both outlive the sequence.
    PngSequence(const OutputFolder& folder, PngForm form, FrameSize crtSize, const pc::VirtualPc& pc);

    void addFrame(const display::Frame& frame, FrameTime time) override;
    // Waits for every file; the first that failed throws.
    void finish(uint64_t endDot) override;
    std::optional<uint64_t> framesInFile() const override { return written_; }
    bool wantsPictures() const override;

private:
    bool readsVideoMemory() const;

    PngFiles files_;
    const PngForm form_;
    const FrameSize crtSize_;
    const pc::VirtualPc& pc_;
    uint64_t written_ = 0;
};

}  // namespace render
