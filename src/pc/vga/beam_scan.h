#pragma once
// Mode 0x13 as the beam scans it: each scan line taken from video memory at the moment the
// beam reaches it, so that a program whose drawing overlaps the display period is seen as
// a monitor sees it, torn where the beam overtook the drawing. The DAC is applied once, at
// the retrace, as for a whole image; the start address is the one the CRTC latched at the
// retrace and the line compare value is read at every line, as the CRTC does.
#include <cstdint>
#include <vector>

#include "pc/memory.h"
#include "pc/scan_out_image.h"
#include "pc/vga/vga.h"

namespace pc {

class BeamScan {
public:
    // Starts the frame whose scan line 0 begins at `firstLineDot`. Lines the beam has
    // already passed by `now` can no longer be taken, and the frame is left incomplete.
    void startFrame(uint64_t firstLineDot, uint64_t now);
    // Takes the lines whose scan begins before `dot` from memory and the CRTC as they stand:
    // time runs to `dot` with nothing written in between.
    void scanUntil(const Memory& memory, const Vga& vga, uint64_t dot);
    // Whether every scan line of the frame was taken, each in mode 0x13.
    bool complete() const { return complete_ && nextLine_ == graphicsScanLines; }
    // The frame's indices, 320 to a scan line.
    const std::vector<uint8_t>& indices() const { return indices_; }

private:
    uint64_t firstLineDot_ = 0;
    unsigned nextLine_ = 0;
    bool complete_ = false;
    std::vector<uint8_t> indices_;
};

}  // namespace pc
