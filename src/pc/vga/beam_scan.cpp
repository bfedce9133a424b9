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

uint64_t BeamScan::lineTakenAt(unsigned line) const {
    constexpr unsigned dosBoxPartLines = graphicsScanLines / 4;
    const unsigned lines = timing_ == BeamTiming::EveryLine ? line : (line / dosBoxPartLines + 1) * dosBoxPartLines;
    return firstLineDot_ + uint64_t{lines} * dotsPerLine;
}

void BeamScan::scanUntil(const Memory& memory, const Vga& vga, uint64_t dot) {
    while (nextLine_ < graphicsScanLines && lineTakenAt(nextLine_) < dot) {
        if (vga.mode != 0x13) complete_ = false;
        composeGraphicsLine(
            memory, vga.crtc,
            graphicsLineCounter(vga.crtc, nextLine_, vga.crtc.latchedStartAddress, vga.crtc.lineCompare()),
            &indices_[std::size_t{nextLine_} * graphicsScanWidth]);
        ++nextLine_;
    }
}

}  // namespace pc
