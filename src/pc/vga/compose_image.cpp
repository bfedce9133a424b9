#include "pc/vga/compose_image.h"

#include <cstddef>
#include <cstring>

#include "pc/screen_sizes.h"
#include "pc/text_font.h"
#include "pc/vga/dac_colour.h"
#include "pc/vga/default_palettes.h"

namespace pc {

using std::size_t;

namespace {

// Chain-4 addressing stores the processor's byte A in plane A & 3, at plane address A with
// bits 0 and 1 replaced by A's bits 14 and 15; the display's doubleword addressing reads
// the planes through the same arrangement, so in mode 0x13 it shows the 64 KB window in
// order and wraps within it. A plane address whose low bits do not repeat its top bits
// holds nothing chain-4 writes reach: the mode set cleared it.
uint8_t chainedByte(const Memory& memory, uint16_t planeAddress, unsigned plane) {
    if ((planeAddress & 3u) != (planeAddress >> 14)) return 0;
    return memory.read8(frameMemoryLinear + ((planeAddress & 0xFFFCu) | plane));
}

constexpr unsigned pixelsPerCount = 4;

}  // namespace

uint16_t graphicsLineCounter(const Crtc& crtc, unsigned line, uint16_t startAddress, unsigned lineCompare) {
    const unsigned linesPerRow = crtc.scanLinesPerRow();
    if (line <= lineCompare) return static_cast<uint16_t>(startAddress + (line / linesPerRow) * crtc.rowAdvance());
    return static_cast<uint16_t>(((line - lineCompare - 1) / linesPerRow) * crtc.rowAdvance());
}

void composeGraphicsLine(const Memory& memory, const Crtc& crtc, uint16_t counter, uint8_t* indices) {
    constexpr unsigned counts = graphicsScanWidth / pixelsPerCount;
    if (crtc.addressSize() == AddressSize::Doubleword) {
        // Doubleword counts are the window's bytes four at a time, from counter x 4 on.
        const uint32_t first = (uint32_t{counter} * pixelsPerCount) & 0xFFFFu;
        if (first + graphicsScanWidth <= 0x10000u) {
            std::memcpy(indices, memory.at(frameMemoryLinear + first), graphicsScanWidth);
            return;
        }
    }
    for (unsigned count = 0; count < counts; ++count) {
        const uint16_t planeAddress = crtc.planeAddress(static_cast<uint16_t>(counter + count));
        for (unsigned plane = 0; plane < pixelsPerCount; ++plane)
            indices[count * pixelsPerCount + plane] = chainedByte(memory, planeAddress, plane);
    }
}

void composeGraphicsImage(const Memory& memory, const Vga& vga, ScanOutImage& image) {
    image.indices.resize(size_t{graphicsScanWidth} * graphicsScanLines);
    const uint16_t startAddress = vga.crtc.latchedStartAddress;
    const unsigned lineCompare = vga.crtc.lineCompare();
    // Each pixel row is looked up once: a scan line that shows the same row as the one
    // above it (the second of every pair, unless the split falls between them) is a copy.
    uint32_t previousCounter = UINT32_MAX;
    for (unsigned line = 0; line < graphicsScanLines; ++line) {
        const uint16_t counter = graphicsLineCounter(vga.crtc, line, startAddress, lineCompare);
        uint8_t* indices = &image.indices[size_t{line} * graphicsScanWidth];
        if (counter == previousCounter)
            std::memcpy(indices, indices - graphicsScanWidth, graphicsScanWidth);
        else
            composeGraphicsLine(memory, vga.crtc, counter, indices);
        previousCounter = counter;
    }
    colourGraphicsImage(vga, image);
}

void colourGraphicsImage(const Vga& vga, ScanOutImage& image) {
    image.width = graphicsScanWidth;
    image.height = graphicsScanLines;
    image.pixels.resize(size_t{image.width} * image.height);
    for (unsigned i = 0; i < 256; ++i) image.palette[i] = dacEntryToRgb(&vga.dac.entries[i * 3]);
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = image.palette[image.indices[i]];
}

TextBlinkPhase textBlinkPhase(const Vga& vga, uint64_t retrace) {
    return {((retrace >> 4) & 1) == 0, ((retrace >> 3) & 1) == 0 && !vga.crtc.cursorDisabled()};
}

void textAttributeColours(const Vga& vga, uint32_t (&colours)[16]) {
    for (unsigned i = 0; i < 16; ++i) colours[i] = dacEntryToRgb(&vga.dac.entries[textAttributePalette[i] * 3u]);
}

void composeTextImage(const Memory& memory, const Vga& vga, uint64_t retrace, ScanOutImage& image) {
    image.width = textScanWidth;
    image.height = textScanLines;
    image.pixels.resize(size_t{image.width} * image.height);
    uint32_t colours[16];
    textAttributeColours(vga, colours);
    const TextFont& font = textFont();
    const TextBlinkPhase phase = textBlinkPhase(vga, retrace);
    const bool blinkOn = phase.charactersOn;
    const bool cursorOn = phase.cursorOn;
    const uint32_t cursorCell = vga.crtc.cursorAddress();
    const uint32_t firstCell = vga.crtc.latchedStartAddress;
    for (unsigned row = 0; row < textRows; ++row) {
        for (unsigned column = 0; column < textColumns; ++column) {
            const uint32_t cell = firstCell + row * textColumns + column;
            const uint32_t address = textMemoryLinear + (cell * 2) % textMemoryBytes;
            const uint8_t character = memory.read8(address);
            const uint8_t attribute = memory.read8(address + 1);
            const uint32_t background = colours[(attribute >> 4) & 0x07];
            const uint32_t foreground = colours[attribute & 0x0F];
            // A blinking character's dots go to the background in the off phase; the cursor
            // keeps the foreground colour whatever the character's phase.
            const uint32_t characterColour = (attribute & 0x80) && !blinkOn ? background : foreground;
            // Line-drawing characters carry their eighth dot into the ninth.
            const bool lineGraphics = character >= 0xC0 && character <= 0xDF;
            for (unsigned y = 0; y < 16; ++y) {
                uint32_t* out = &image.pixels[size_t{row * 16 + y} * image.width + column * 9];
                if (cursorOn && cell == cursorCell && y >= vga.crtc.cursorStartLine() &&
                    y <= vga.crtc.cursorEndLine()) {
                    for (unsigned x = 0; x < 9; ++x) out[x] = foreground;
                    continue;
                }
                uint16_t dots = static_cast<uint16_t>(font.glyphRow(character, y) << 1);
                if (lineGraphics && (dots & 0x02)) dots |= 0x01;
                for (unsigned x = 0; x < 9; ++x) out[x] = (dots & (0x100 >> x)) ? characterColour : background;
            }
        }
    }
}

}  // namespace pc
