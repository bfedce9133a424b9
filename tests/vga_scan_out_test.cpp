// What the display shows for the start address and the line compare, driven through the
// CRTC ports as a program drives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "pc/timing.h"
#include "pc/vga/compose_image.h"
#include "pc/vga/crtc.h"
#include "pc/virtual_pc.h"

namespace {

// A graphics-mode PC whose pixel row r holds colour r + 1, with distinct DAC colours.
pc::VirtualPc rowNumberedPc() {
    pc::VirtualPc machine;
    machine.biosSetVideoMode(0x13);
    for (unsigned y = 0; y < 200; ++y)
        for (unsigned x = 0; x < 320; ++x) machine.memory().write8(pc::frameMemoryLinear + y * 320 + x, uint8_t(y + 1));
    return machine;
}

void setLineCompare(pc::VirtualPc& machine, uint16_t value) {
    machine.out8(0x3D4, 0x18);
    machine.out8(0x3D5, uint8_t(value));
    machine.out8(0x3D4, 0x07);
    const uint8_t overflow = uint8_t((machine.vga().crtc.registers[0x07] & ~0x10) | ((value >> 4) & 0x10));
    machine.out8(0x3D5, overflow);
    machine.out8(0x3D4, 0x09);
    machine.out8(0x3D5, uint8_t((machine.vga().crtc.registers[0x09] & ~0x40) | ((value >> 3) & 0x40)));
}

void setStart(pc::VirtualPc& machine, uint16_t value) {
    machine.out16(0x3D4, uint16_t((value & 0xFF00) | 0x0C));
    machine.out16(0x3D4, uint16_t((value << 8) | 0x0D));
}

TEST(Crtc, LineComparePacksTenBits) {
    struct Case {
        uint8_t low, overflow, maximumScanLine;
        uint16_t value;
    };
    for (const Case c : {Case{0xFF, 0x1F, 0x41, 0x3FF}, Case{0x00, 0x00, 0x00, 0}, Case{0x58, 0x10, 0x00, 0x158},
                         Case{0x58, 0x00, 0x40, 0x258}, Case{0x90, 0xEF, 0xBF, 0x090}})
        EXPECT_EQ(pc::packedLineCompare(c.low, c.overflow, c.maximumScanLine), c.value) << std::hex << c.value;
}

TEST(ScanOut, SplitShowsThePictureFromTheLineAfterTheCompareValue) {
    struct Case {
        uint16_t lineCompare;
        uint16_t startAddress;
        int firstPictureLine;  // -1: none shown
    };
    const Case cases[] = {
        {0x3FF, 0, 0},                                               // mode default: no split, the picture from the top
        {0, 0x7FFF, 1},                                              // after the slide opening
        {200, 0x7FFF, 201}, {397, 0x7FFF, 398}, {398, 0x7FFF, 399},  // one scan line of the picture
        {399, 0x7FFF, -1},                                           // none
        {511, 0x7FFF, -1},
    };
    for (const Case& c : cases) {
        pc::VirtualPc machine = rowNumberedPc();
        setStart(machine, c.startAddress);
        setLineCompare(machine, c.lineCompare);
        const pc::ScanOutImage image = machine.composeImage();
        // Colour of a row: DAC entry row + 1; the empty area shows entry 0.
        auto colourOfRow = [&](int row) {
            const uint8_t* e = &machine.vga().dac.entries[(row + 1) * 3];
            return (uint32_t(e[0] << 2 | e[0] >> 4) << 16) | (uint32_t(e[1] << 2 | e[1] >> 4) << 8) |
                   uint32_t(e[2] << 2 | e[2] >> 4);
        };
        for (int line = 0; line < 400; ++line) {
            const uint32_t shown = image.pixels[size_t(line) * 320 + 7];
            if (c.firstPictureLine < 0 || line < c.firstPictureLine) {
                if (c.startAddress == 0x7FFF) {
                    EXPECT_EQ(shown, 0u) << "compare " << c.lineCompare << " line " << line;
                }
            } else {
                const int row = (line - c.firstPictureLine) / 2;
                ASSERT_EQ(shown, colourOfRow(row)) << "compare " << c.lineCompare << " line " << line;
            }
        }
        // The indexed form is the same picture, dot for dot.
        ASSERT_EQ(image.indices.size(), image.pixels.size());
        for (size_t dot = 0; dot < image.pixels.size(); ++dot)
            ASSERT_EQ(image.palette[image.indices[dot]], image.pixels[dot])
                << "compare " << c.lineCompare << " dot " << dot;
    }
}

TEST(ScanOut, StartAddressCountsGroupsOfFourPixels) {
    pc::VirtualPc machine = rowNumberedPc();
    setStart(machine, 80 * 3);  // 3 rows of 320 pixels further on
    const pc::ScanOutImage image = machine.composeImage();
    const uint8_t* e = &machine.vga().dac.entries[4 * 3];  // row 3 holds colour 4
    const uint32_t expected = (uint32_t(e[0] << 2 | e[0] >> 4) << 16) | (uint32_t(e[1] << 2 | e[1] >> 4) << 8) |
                              uint32_t(e[2] << 2 | e[2] >> 4);
    EXPECT_EQ(image.pixels[0], expected);
    EXPECT_EQ(image.pixels[320], expected) << "two scan lines per pixel row";
}

TEST(ScanOut, DacIndexAdvancesAfterEveryThirdByte) {
    pc::VirtualPc machine;
    machine.out8(0x3C8, 10);
    for (uint8_t v : {1, 2, 3, 4, 5, 6, 70}) machine.out8(0x3C9, v);
    EXPECT_EQ(machine.vga().dac.entries[30], 1);
    EXPECT_EQ(machine.vga().dac.entries[35], 6);
    EXPECT_EQ(machine.vga().dac.entries[36], 70 & 0x3F) << "six bits per component";
}

TEST(ScanOut, RetraceWaitPassesExactlyOneRetraceStart) {
    pc::VirtualPc machine;
    for (int wait = 1; wait <= 3; ++wait) {
        while (machine.in8(0x3DA) & 8) {
        }
        while (!(machine.in8(0x3DA) & 8)) {
        }
        EXPECT_EQ(machine.retraces(), uint64_t(wait));
    }
}

// Of all the ports only the input status read lets time run, and then exactly to the next
// edge of the retrace signal: the other ports answer in no time.
TEST(ScanOut, OnlyTheInputStatusReadLetsTimeRun) {
    pc::VirtualPc machine;
    const uint64_t start = machine.dots();
    for (uint16_t port : {0x20, 0x21, 0x60, 0x61, 0x64, 0x3C9, 0x3D5, 0x3C0}) {
        machine.in8(port);
        EXPECT_EQ(machine.dots(), start) << "port " << std::hex << port;
    }
    for (uint8_t value : {1, 2, 3}) machine.out8(0x3C9, value);
    machine.out16(0x3D4, 0x0C);
    EXPECT_EQ(machine.dots(), start);

    const uint64_t frameStart = start - start % pc::dotsPerFrame;
    const uint64_t retraceStart = frameStart + pc::retraceStartDots;
    ASSERT_LT(start, retraceStart) << "the PC starts outside a retrace";
    EXPECT_EQ(machine.in8(0x3DA) & 8, 0);
    EXPECT_EQ(machine.dots(), retraceStart);
    EXPECT_EQ(machine.in8(0x3DA) & 8, 8);
    EXPECT_EQ(machine.dots(), retraceStart + pc::retraceDots);
    EXPECT_EQ(machine.in8(0x3DA) & 8, 0);
    EXPECT_EQ(machine.dots(), retraceStart + pc::dotsPerFrame);
}

// Scanned by the beam (a runner whose instructions take time), an image shows each scan
// line as memory held it when the beam got there: a picture drawn from half way down the
// display on shows below the beam, and the frame before above it. Scanned whole at the
// retrace, as a host run's image is, it shows the new picture throughout.
TEST(ScanOut, ByBeamEachScanLineShowsMemoryAsTheBeamFoundIt) {
    struct KeepImage : pc::PcObserver {
        pc::ScanOutImage image;
        void retraceStarted(pc::VirtualPc&, const pc::ScanOutImage& shown) override { image = shown; }
    };
    for (const bool byBeam : {false, true}) {
        pc::VirtualPc machine = rowNumberedPc();
        KeepImage keep;
        machine.addObserver(&keep);
        if (byBeam) machine.scanOutByBeam();
        machine.runRetraces(1);
        // The beam at scan line 200 of the next frame: pixel rows 0-99 have been shown.
        machine.runUntilDot(pc::dotsPerFrame + 200 * pc::dotsPerLine);
        std::fill_n(machine.memory().at(pc::frameMemoryLinear), 64000, uint8_t{0x77});
        machine.out8(0x3C8, 0x77);
        for (uint8_t component : {63, 0, 0}) machine.out8(0x3C9, component);
        machine.runRetraces(1);
        const pc::ScanOutImage& image = keep.image;
        ASSERT_EQ(image.retrace, 2u);
        ASSERT_EQ(image.indices.size(), size_t{320} * 400);
        const auto at = [&](unsigned line) { return image.indices[size_t{line} * 320 + 5]; };
        EXPECT_EQ(at(0), byBeam ? 1 : 0x77);
        EXPECT_EQ(at(199), byBeam ? 100 : 0x77) << "scan line 199 shows pixel row 99";
        EXPECT_EQ(at(200), 0x77);
        EXPECT_EQ(at(399), 0x77);
        // The DAC is the one at the retrace, for every line.
        EXPECT_EQ(image.pixels[399 * 320], 0xFF0000u);
        EXPECT_EQ(image.pixels[5], image.palette[at(0)]);
    }
}

TEST(ScanOut, TextModeUsesTheFontAndTheAttributeColours) {
    pc::VirtualPc machine;
    machine.biosSetVideoMode(0x03);
    machine.memory().write8(pc::textMemoryLinear, 0xDB);      // full block
    machine.memory().write8(pc::textMemoryLinear + 1, 0x1E);  // yellow on blue
    machine.memory().write8(pc::textMemoryLinear + 2, 0xB2);  // dark shade: no line graphics
    machine.memory().write8(pc::textMemoryLinear + 3, 0x0F);
    const pc::ScanOutImage image = machine.composeImage();
    ASSERT_EQ(image.width, 720u);
    EXPECT_EQ(image.pixels[5 * 720 + 3], 0xFFFF55u) << "bright yellow";
    EXPECT_EQ(image.pixels[5 * 720 + 8], 0xFFFF55u) << "line graphics carry the eighth dot into the ninth";
    for (unsigned y = 0; y < 16; ++y) EXPECT_EQ(image.pixels[y * 720 + 9 + 8], 0u) << "other characters leave it blank";
}

// The cursor: the BIOS's scan lines 13 and 14 of the cell, all nine dots in the cell's
// foreground colour, 8 frames on and 8 off, whatever the character under it and its blink.
TEST(ScanOut, TextCursorBlinksOnItsScanLinesInTheForegroundColour) {
    constexpr uint32_t blue = 0x0000AA, brightRed = 0xFF5555;
    struct Case {
        uint8_t character, attribute;
        uint64_t retrace;
        bool disabled;
        uint32_t line13, line12;  // the colours of the cursor cell's scan lines 13 and 12, dot 4
    };
    const Case cases[] = {
        {' ', 0x1C, 1, false, brightRed, blue},        // on at the start of the run
        {' ', 0x1C, 7, false, brightRed, blue},        // still on
        {' ', 0x1C, 8, false, blue, blue},             // off for the next 8
        {' ', 0x1C, 16, false, brightRed, blue},       // on again
        {0xDB, 0x9C, 16, false, brightRed, blue},      // a full block blinked off: the cursor stays red
        {0xDB, 0x9C, 8, false, brightRed, brightRed},  // the block lit, the cursor off
        {' ', 0x1C, 1, true, blue, blue},              // switched off through register 0x0A
    };
    for (const Case& c : cases) {
        pc::VirtualPc machine;
        machine.biosSetVideoMode(0x03);
        machine.biosSetCursor(2, 5);
        const uint32_t cell = pc::textMemoryLinear + (2 * 80 + 5) * 2;
        machine.memory().write8(cell, c.character);
        machine.memory().write8(cell + 1, c.attribute);
        if (c.disabled) machine.vga().crtc.registers[0x0A] |= 0x20;
        pc::ScanOutImage image;
        pc::composeTextImage(machine.memory(), machine.vga(), c.retrace, image);
        auto dot = [&](unsigned x, unsigned line) { return image.pixels[size_t{2 * 16 + line} * 720 + 5 * 9 + x]; };
        const std::string name =
            "character " + std::to_string(c.character) + " at retrace " + std::to_string(c.retrace);
        for (unsigned x = 0; x < 9; ++x) {
            EXPECT_EQ(dot(x, 13), c.line13) << name << ", dot " << x;
            EXPECT_EQ(dot(x, 14), c.line13) << name << ", dot " << x;
        }
        EXPECT_EQ(dot(4, 12), c.line12) << name;
        EXPECT_EQ(dot(4, 15), c.line12) << name;
        // The cell to the right is blank light grey on black at every phase.
        EXPECT_EQ(image.pixels[size_t{2 * 16 + 13} * 720 + 6 * 9 + 4], 0u) << name;
    }
}

}  // namespace
