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

// When the scan lines of a frame are taken from memory. `EveryLine`: each as the beam
// reaches it, as a monitor shows a VGA. `DosBoxParts`: as DOSBox 0.74 draws the screen, in
// four parts of 100 scan lines, each taken whole when the beam reaches the part's end (its
// renderer is called four times a frame), so drawing during the display shows torn only at
// a part's edge, and a quarter of a frame later than on a VGA.
enum class BeamTiming : uint8_t { EveryLine, DosBoxParts };

class BeamScan {
public:
    void setTiming(BeamTiming timing) { timing_ = timing; }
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
    // The dot from which scan line `line` is taken.
    uint64_t lineTakenAt(unsigned line) const;

    BeamTiming timing_ = BeamTiming::EveryLine;
    uint64_t firstLineDot_ = 0;
    unsigned nextLine_ = 0;
    bool complete_ = false;
    std::vector<uint8_t> indices_;
};

}  // namespace pc
