#pragma once
// What the display shows at one retrace, as every consumer of the picture takes it: the
// window, the terminal, the page, the exported files. The PC composes it at the retrace:
// the scan-out image, and in text mode the cells that image was drawn from, so that a
// consumer that draws text (the terminal) reads the characters instead of guessing them
// from dots.
#include <array>
#include <cstdint>
#include <span>

#include "pc/scan_out_image.h"

namespace pc {
class VirtualPc;
}

namespace display {

struct TextCell {
    uint8_t character = 0;
    uint8_t attribute = 0;
    bool operator==(const TextCell&) const = default;
};

// Text mode's 80 x 25 cells from the start address the scan-out used, with what decides
// their colours at this retrace.
struct TextScreen {
    std::array<TextCell, pc::textColumns * pc::textRows> cells{};
    // Attribute colour i, 0x00RRGGBB, through the attribute palette and the DAC.
    std::array<uint32_t, 16> colours{};
    // Characters of attribute bit 7 show in their foreground (else in their background).
    bool blinkOn = true;
    // The cursor is drawn in this retrace: enabled, in its on phase and on the screen.
    bool cursorShown = false;
    unsigned cursorRow = 0;
    unsigned cursorColumn = 0;
    // The glyph rows the cursor covers, both included.
    unsigned cursorStartLine = 0;
    unsigned cursorEndLine = 0;

    const TextCell& at(unsigned row, unsigned column) const { return cells[row * pc::textColumns + column]; }
    uint32_t foreground(TextCell cell) const { return colours[cell.attribute & 0x0F]; }
    uint32_t background(TextCell cell) const { return colours[cell.attribute >> 4 & 0x07]; }
    // The colour of the character's own dots in this blink phase.
    uint32_t characterColour(TextCell cell) const {
        return (cell.attribute & 0x80) && !blinkOn ? background(cell) : foreground(cell);
    }
    // Whether the cursor covers glyph row `line` of the cell.
    bool cursorCovers(unsigned row, unsigned column, unsigned line) const {
        return cursorShown && row == cursorRow && column == cursorColumn && line >= cursorStartLine &&
               line <= cursorEndLine;
    }
};

struct Frame {
    // As pc::ScanOutImage: 320 x 400 dots in mode 0x13 (with their DAC indices), 720 x 400
    // in text mode; empty (0 x 0) where the consumer asked for no picture.
    pc::ScanOutImage image;
    // Counted from 1; and the dot at which the retrace started, the frame's moment.
    uint64_t retrace = 0;
    uint64_t dot = 0;
    bool textMode = false;
    // In text mode only.
    TextScreen text;

    unsigned width() const { return image.width; }
    unsigned height() const { return image.height; }
    // The picture by pixel row: mode 0x13 scans each of its 200 rows out twice, and a pixel
    // row is the first of its two scan lines; text mode's every scan line is a row.
    unsigned pixelRows() const;
    std::span<const uint32_t> pixelRow(unsigned row) const;
    // The same picture, row by row, as `other`'s.
    bool samePixelRows(const Frame& other) const;
};

// The frame of the retrace under way, from the image the PC scanned out for it (which may be
// empty) and the text memory, the CRTC and the DAC as they stand. Keeps the frame's buffers.
void composeFrame(const pc::VirtualPc& pc, const pc::ScanOutImage& image, Frame& frame);
// The same with the PC composing the scan-out straight into the frame's buffers, for an
// observer that asks for no image of its own (wantsImage false); with `withImage` false
// the frame has none (0 x 0).
void composeFrame(const pc::VirtualPc& pc, Frame& frame, bool withImage);
// The frame the display shows at a later retrace if nothing changes before it: the screen a
// run left, in that retrace's blink phase.
void composeFrameAt(const pc::VirtualPc& pc, uint64_t retrace, Frame& frame);

}  // namespace display
