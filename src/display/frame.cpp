#include "display/frame.h"

#include <algorithm>

#include "pc/timing.h"
#include "pc/vga/compose_image.h"
#include "pc/virtual_pc.h"

namespace display {

namespace {

// What text mode's scan-out was drawn from at `retrace`, as composeTextImage reads it.
void readTextScreen(const pc::VirtualPc& pc, uint64_t retrace, TextScreen& text) {
    const pc::Vga& vga = pc.vga();
    const uint32_t firstCell = vga.crtc.latchedStartAddress;
    for (unsigned i = 0; i < text.cells.size(); ++i) {
        const uint32_t address = pc::textMemoryLinear + ((firstCell + i) * 2) % pc::textMemoryBytes;
        text.cells[i] = {pc.memory().read8(address), pc.memory().read8(address + 1)};
    }
    uint32_t colours[16];
    pc::textAttributeColours(vga, colours);
    std::copy(std::begin(colours), std::end(colours), text.colours.begin());
    const pc::TextBlinkPhase phase = pc::textBlinkPhase(vga, retrace);
    text.blinkOn = phase.charactersOn;
    // The cursor's address counts cells from the start of memory, as the start address does.
    const uint32_t cursorCell = vga.crtc.cursorAddress() - firstCell;
    text.cursorShown = phase.cursorOn && vga.crtc.cursorAddress() >= firstCell && cursorCell < text.cells.size();
    text.cursorRow = text.cursorShown ? cursorCell / pc::textColumns : 0;
    text.cursorColumn = text.cursorShown ? cursorCell % pc::textColumns : 0;
    text.cursorStartLine = vga.crtc.cursorStartLine();
    text.cursorEndLine = vga.crtc.cursorEndLine();
}

void composeAt(const pc::VirtualPc& pc, uint64_t retrace, Frame& frame) {
    frame.retrace = retrace;
    frame.dot = pc::retraceStartDot(retrace);
    frame.textMode = pc.vga().mode == 0x03;
    if (frame.textMode) readTextScreen(pc, retrace, frame.text);
}

}  // namespace

unsigned Frame::pixelRows() const {
    return image.width == pc::graphicsScanWidth && image.height == pc::graphicsScanLines ? image.height / 2
                                                                                         : image.height;
}

std::span<const uint32_t> Frame::pixelRow(unsigned row) const {
    const unsigned line = pixelRows() == image.height ? row : row * 2;
    return std::span<const uint32_t>(image.pixels).subspan(size_t{line} * image.width, image.width);
}

bool Frame::samePixelRows(const Frame& other) const {
    if (width() != other.width() || pixelRows() != other.pixelRows()) return false;
    for (unsigned row = 0; row < pixelRows(); ++row) {
        const std::span<const uint32_t> mine = pixelRow(row), theirs = other.pixelRow(row);
        if (!std::equal(mine.begin(), mine.end(), theirs.begin())) return false;
    }
    return true;
}

void composeFrame(const pc::VirtualPc& pc, const pc::ScanOutImage& image, Frame& frame) {
    frame.image.width = image.width;
    frame.image.height = image.height;
    frame.image.pixels.assign(image.pixels.begin(), image.pixels.end());
    frame.image.indices.assign(image.indices.begin(), image.indices.end());
    frame.image.palette = image.palette;
    frame.image.retrace = image.retrace;
    composeAt(pc, image.retrace, frame);
}

void composeFrame(const pc::VirtualPc& pc, Frame& frame, bool withImage) {
    if (withImage) {
        pc.composeImageInto(frame.image);
    } else {
        frame.image.width = frame.image.height = 0;
        frame.image.pixels.clear();
        frame.image.indices.clear();
        frame.image.retrace = pc.retraces();
    }
    composeAt(pc, pc.retraces(), frame);
}

void composeFrameAt(const pc::VirtualPc& pc, uint64_t retrace, Frame& frame) {
    frame.image = pc.composeImageAt(retrace);
    composeAt(pc, retrace, frame);
}

}  // namespace display
