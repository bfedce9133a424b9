#include "pc/vga/beam_scan.h"

#include <cstddef>

#include "pc/timing.h"
#include "pc/vga/compose_image.h"

namespace pc {

void BeamScan::startFrame(uint64_t firstLineDot, uint64_t now) {
    firstLineDot_ = firstLineDot;
    nextLine_ = 0;
    complete_ = now <= firstLineDot;
    indices_.resize(std::size_t{graphicsScanWidth} * graphicsScanLines);
}

void BeamScan::scanUntil(const Memory& memory, const Vga& vga, uint64_t dot) {
    while (nextLine_ < graphicsScanLines && firstLineDot_ + uint64_t{nextLine_} * dotsPerLine < dot) {
        if (vga.mode != 0x13) complete_ = false;
        composeGraphicsLine(memory, vga.crtc,
                            graphicsLineCounter(vga.crtc, nextLine_, vga.crtc.latchedStartAddress, vga.crtc.lineCompare()),
                            &indices_[std::size_t{nextLine_} * graphicsScanWidth]);
        ++nextLine_;
    }
}

}  // namespace pc
