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

uint8_t windowByte(uint32_t address) {
    return uint8_t(address * 7 + address / 256);
}

// Sets a PC to the graphics mode with pixel row r in colour r + 1, with distinct DAC colours.
void numberRows(pc::VirtualPc& machine) {
    machine.biosSetVideoMode(0x13);
    for (unsigned y = 0; y < 200; ++y)
        for (unsigned x = 0; x < 320; ++x) machine.memory().write8(pc::frameMemoryLinear + y * 320 + x, uint8_t(y + 1));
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

// The byte of the 64 KB window each dot of the scan-out shows, told apart by the DAC index
// the window holds there: a PC whose window byte a holds (a * 7 + a / 256) mod 256, so that
// bytes 320 apart, 4 apart and 64000 and up all differ from their neighbours.
void numberWindow(pc::VirtualPc& machine) {
    machine.biosSetVideoMode(0x13);
    for (uint32_t a = 0; a < 0x10000; ++a) machine.memory().write8(pc::frameMemoryLinear + a, windowByte(a));
}

// What the scan-out shows at each dot: the start address (latched at a retrace), the line
// compare and the address size, as the CRTC counts them.
TEST(ScanOut, ShowsTheWindowByteTheCrtcCounterReaches) {
    struct Case {
        const char* name;
        uint16_t startAddress, lineCompare;
        unsigned line, x;
        int32_t windowAddress;  // -1: a plane address chain-4 never writes, colour 0
        uint8_t underline = 0x40, modeControl = 0xA3;
    };
    const Case cases[] = {
        {"no split", 0, 0x3FF, 0, 0, 0},
        {"two scan lines a row", 0, 0x3FF, 399, 319, 199 * 320 + 319},
        {"groups of four pixels", 80 * 3, 0x3FF, 1, 7, 3 * 320 + 7},
        {"start 0x7FFF: byte 0xFFFC first", 0x7FFF, 0x3FF, 0, 0, 0xFFFC},
        {"start 0x7FFF: then the window's first byte", 0x7FFF, 0x3FF, 1, 4, 0},
        {"start 0x7FFF: the next row", 0x7FFF, 0x3FF, 2, 4, 320},
        {"start 0x7FFF: the last scan line", 0x7FFF, 0x3FF, 399, 0, (0xFFFC + 199 * 320) & 0xFFFF},
        {"start 0x3FFF: row 0 from byte 0xFFFC too", 0x3FFF, 0x3FF, 0, 1, 0xFFFD},
        {"start 0xFFF0: the counter's 16 bits wrap", 0xFFF0, 0x3FF, 0, 319, (0xFFF0 * 4 + 319) & 0xFFFF},
        {"start 0x3E80: row 0 of the rows past 64000", 16000, 0x3FF, 0, 0, 64000},
        {"split at 0: line 0 from the start address", 0x7FFF, 0, 0, 5, 1},
        {"split at 0: row 0 on lines 1 and 2", 0x7FFF, 0, 1, 5, 5},
        {"split at 0: row 0 on lines 1 and 2", 0x7FFF, 0, 2, 5, 5},
        {"split at 0: row 1 from line 3", 0x7FFF, 0, 3, 5, 325},
        {"split at 0: row 199's first line last", 0x7FFF, 0, 399, 5, 199 * 320 + 5},
        {"split at 200: the line compare line from above", 0x7FFF, 200, 200, 8, (0xFFFC + 100 * 320 + 8) & 0xFFFF},
        {"split at 200: row 0 on the next", 0x7FFF, 200, 201, 8, 8},
        {"split at 201: row 0 on a pair of its own", 0x7FFF, 201, 202, 8, 8},
        {"split at 201: row 0's second line", 0x7FFF, 201, 203, 8, 8},
        {"split at 398: one line of row 0", 0x7FFF, 398, 399, 8, 8},
        {"split at 399: none", 0x7FFF, 399, 399, 8, (0xFFFC + 199 * 320 + 8) & 0xFFFF},
        {"split at 511: none", 0x7FFF, 511, 399, 8, (0xFFFC + 199 * 320 + 8) & 0xFFFF},
        // With doubleword addressing off, a count is a byte or a word of each plane; chain-4
        // wrote only plane addresses whose low bits repeat their top bits.
        {"byte mode: count 0, the first four bytes", 0, 0x3FF, 0, 3, 3, 0x00, 0xE3},
        {"byte mode: count 1 reaches nothing written", 0, 0x3FF, 0, 4, -1, 0x00, 0xE3},
        {"byte mode: count 4, bytes 4 to 7", 0, 0x3FF, 0, 17, 5, 0x00, 0xE3},
        {"word mode: count 2, bytes 4 to 7", 0, 0x3FF, 0, 8, 4, 0x00, 0xA3},
    };
    for (const Case& c : cases) {
        pc::VirtualPc machine;
        numberWindow(machine);
        setStart(machine, c.startAddress);
        setLineCompare(machine, c.lineCompare);
        machine.out16(0x3D4, uint16_t(c.underline << 8 | 0x14));
        machine.out16(0x3D4, uint16_t(c.modeControl << 8 | 0x17));
        machine.runRetraces(1);  // the start address takes effect at a retrace
        const pc::ScanOutImage image = machine.composeImage();
        const uint8_t expected = c.windowAddress < 0 ? 0 : windowByte(uint32_t(c.windowAddress));
        EXPECT_EQ(image.indices[size_t(c.line) * 320 + c.x], expected) << c.name;
        // The colours are the indices through the DAC, dot for dot.
        ASSERT_EQ(image.indices.size(), image.pixels.size());
        for (size_t dot = 0; dot < image.pixels.size(); ++dot)
            ASSERT_EQ(image.palette[image.indices[dot]], image.pixels[dot]) << c.name << " dot " << dot;
    }
}

// The CRTC takes the start address at the start of a vertical retrace: one written during
// a retrace shows from the frame after the next, as DOSBox 0.74 does it too.
TEST(ScanOut, StartAddressTakesEffectAtTheNextRetrace) {
    struct KeepImage : pc::PcObserver {
        std::vector<uint8_t> firstIndexAt;  // by retrace
        void retraceStarted(pc::VirtualPc&, const pc::ScanOutImage& shown) override {
            firstIndexAt.resize(shown.retrace + 1);
            firstIndexAt[shown.retrace] = shown.indices[0];
        }
    };
    for (const bool byBeam : {false, true}) {
        pc::VirtualPc machine;
        numberWindow(machine);
        KeepImage keep;
        const pc::ObserverRegistration watching = machine.addObserver(keep);
        if (byBeam) machine.scanOutByBeam();
        machine.runRetraces(1);
        setStart(machine, 80);  // during retrace 1: latched at retrace 2
        machine.runRetraces(2);
        ASSERT_EQ(keep.firstIndexAt.size(), 4u);
        EXPECT_EQ(keep.firstIndexAt[2], windowByte(0)) << "the frame after retrace 1 began with the old value";
        EXPECT_EQ(keep.firstIndexAt[3], windowByte(320)) << byBeam;
    }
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
    // Each read that finds the bit as the last one did runs the clock to the next edge; the
    // one that finds it changed ends the program's wait there, and takes no time.
    EXPECT_EQ(machine.in8(0x3DA) & 8, 0);
    EXPECT_EQ(machine.dots(), retraceStart);
    EXPECT_EQ(machine.in8(0x3DA) & 8, 8);
    EXPECT_EQ(machine.dots(), retraceStart);
    EXPECT_EQ(machine.in8(0x3DA) & 8, 8);
    EXPECT_EQ(machine.dots(), retraceStart + pc::retraceDots);
    EXPECT_EQ(machine.in8(0x3DA) & 8, 0);
    EXPECT_EQ(machine.dots(), retraceStart + pc::retraceDots);
    EXPECT_EQ(machine.in8(0x3DA) & 8, 0);
    EXPECT_EQ(machine.dots(), retraceStart + pc::dotsPerFrame);
    // A retrace signal held up a whole frame start comes that much later in that frame alone.
    const uint64_t frame = (retraceStart + pc::dotsPerFrame) / pc::dotsPerFrame;
    machine.delayRetraceSignal(frame + 1, 1000);
    EXPECT_EQ(machine.in8(0x3DA) & 8, 8);
    EXPECT_EQ(machine.in8(0x3DA) & 8, 8);
    EXPECT_EQ(machine.in8(0x3DA) & 8, 0);
    EXPECT_EQ(machine.in8(0x3DA) & 8, 0);
    EXPECT_EQ(machine.dots(), retraceStart + 2 * pc::dotsPerFrame + 1000);
    EXPECT_TRUE(machine.inVerticalRetrace());
    EXPECT_EQ(machine.in8(0x3DA) & 8, 8);
    EXPECT_EQ(machine.in8(0x3DA) & 8, 8);
    EXPECT_EQ(machine.in8(0x3DA) & 8, 0);
    EXPECT_EQ(machine.in8(0x3DA) & 8, 0);
    EXPECT_EQ(machine.dots(), retraceStart + 3 * pc::dotsPerFrame);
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
        pc::VirtualPc machine;
        numberRows(machine);
        KeepImage keep;
        const pc::ObserverRegistration watching = machine.addObserver(keep);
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

// DOSBox draws a frame in four parts of 100 scan lines, each taken when the beam reaches its
// end: a picture drawn from scan line 150 on shows from line 100 there, from 150 on a VGA.
TEST(ScanOut, DosBoxTakesTheScanLinesInFourParts) {
    struct KeepImage : pc::PcObserver {
        pc::ScanOutImage image;
        void retraceStarted(pc::VirtualPc&, const pc::ScanOutImage& shown) override { image = shown; }
    };
    struct Case {
        pc::BeamTiming timing;
        unsigned drawnAtLine;
        unsigned firstNewLine;
    };
    for (const Case c : {Case{pc::BeamTiming::EveryLine, 150, 151}, Case{pc::BeamTiming::DosBoxParts, 150, 100},
                         Case{pc::BeamTiming::DosBoxParts, 99, 0}, Case{pc::BeamTiming::DosBoxParts, 100, 100},
                         Case{pc::BeamTiming::DosBoxParts, 399, 300}}) {
        pc::VirtualPc machine;
        numberRows(machine);
        KeepImage keep;
        const pc::ObserverRegistration watching = machine.addObserver(keep);
        machine.scanOutByBeam(c.timing);
        machine.runRetraces(1);
        // Half way through the scan line: the beam has begun it, so on a VGA it shows the old.
        machine.runUntilDot(pc::dotsPerFrame + c.drawnAtLine * pc::dotsPerLine + pc::dotsPerLine / 2);
        std::fill_n(machine.memory().at(pc::frameMemoryLinear), 64000, uint8_t{0xEE});  // no row's colour
        machine.runRetraces(1);
        for (unsigned line = 0; line < 400; ++line)
            ASSERT_EQ(keep.image.indices[size_t{line} * 320 + 5] == 0xEE, line >= c.firstNewLine)
                << "drawn at scan line " << c.drawnAtLine << ", scan line " << line << ", DOSBox's parts "
                << (c.timing == pc::BeamTiming::DosBoxParts);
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
