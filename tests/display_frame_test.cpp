// The frame every consumer of the picture takes: its pixel rows, and what the PC composes
// into it at a retrace.
#include <gtest/gtest.h>

#include "display/frame.h"
#include "pc/timing.h"
#include "pc/virtual_pc.h"

namespace {

display::Frame frameOf(unsigned width, unsigned height) {
    display::Frame frame;
    frame.image.width = width;
    frame.image.height = height;
    frame.image.pixels.resize(size_t{width} * height);
    for (size_t i = 0; i < frame.image.pixels.size(); ++i) frame.image.pixels[i] = static_cast<uint32_t>(i);
    return frame;
}

TEST(DisplayFrame, PixelRowsAreTheFirstScanLineOfEachPairInModeThirteen) {
    struct Case {
        const char* name;
        unsigned width, height;
        unsigned rows;
        unsigned lineOfLastRow;
    };
    const Case cases[] = {
        {"mode 0x13's scan-out", 320, 400, 200, 398},
        {"text mode's", 720, 400, 400, 399},
        {"any other picture, row by row", 6, 9, 9, 8},
        {"320 wide but not 400 lines", 320, 200, 200, 199},
        {"none", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const display::Frame frame = frameOf(c.width, c.height);
        ASSERT_EQ(frame.pixelRows(), c.rows) << c.name;
        // With no rows, c.rows - 1 would wrap round to the largest unsigned value and ask for a
        // row that does not exist.
        if (c.rows == 0) continue;
        const std::span<const uint32_t> last = frame.pixelRow(c.rows - 1);
        ASSERT_EQ(last.size(), c.width) << c.name;
        EXPECT_EQ(last.front(), c.lineOfLastRow * c.width) << c.name;
    }
}

TEST(DisplayFrame, TheSamePixelRowsIgnoreTheSecondScanLineOfAPair) {
    const display::Frame frame = frameOf(320, 400);
    display::Frame second = frame;
    second.image.pixels[321] = 0xFFFFFF;  // scan line 1, the second of pixel row 0
    EXPECT_TRUE(frame.samePixelRows(second));
    display::Frame first = frame;
    first.image.pixels[640 + 5] = 0xFFFFFF;  // scan line 2: pixel row 1
    EXPECT_FALSE(frame.samePixelRows(first));
    // Both frames have 200 pixel rows of 320 dots, so the sizes cannot decide it: row 1 starts
    // with 640 in the paired frame and with 320 in this one.
    EXPECT_FALSE(frame.samePixelRows(frameOf(320, 200))) << "200 rows of other dots";
    EXPECT_FALSE(frame.samePixelRows(display::Frame{}));
}

TEST(DisplayFrame, ThePcComposesTheRetraceItsMomentAndTextModesCells) {
    pc::VirtualPc pc;
    uint8_t* memory = pc.memory().at(pc::textMemoryLinear);
    // The low half of attribute 0x1F is the foreground, 15, and the high half the background, 1:
    // the white and the blue expected below.
    memory[0] = 'A', memory[1] = 0x1F;
    pc.runRetraces(3);
    display::Frame frame;
    display::composeFrame(pc, pc.composeImage(), frame);
    EXPECT_EQ(frame.retrace, 3u);
    EXPECT_EQ(frame.dot, pc::retraceStartDot(3));
    ASSERT_TRUE(frame.textMode);
    EXPECT_EQ(frame.text.at(0, 0), (display::TextCell{'A', 0x1F}));
    EXPECT_EQ(frame.text.foreground(frame.text.at(0, 0)), 0xFFFFFFu);
    EXPECT_EQ(frame.text.background(frame.text.at(0, 0)), 0x0000AAu);
    EXPECT_EQ(frame.width(), pc::textScanWidth);

    pc.biosSetVideoMode(0x13);
    pc.runRetraces(1);
    // The frame that held text mode is used again, so composing must also clear what the earlier
    // mode left in it.
    display::composeFrame(pc, pc.composeImage(), frame);
    EXPECT_FALSE(frame.textMode);
    EXPECT_EQ(frame.width(), pc::graphicsScanWidth);
    EXPECT_EQ(frame.image.indices.size(), size_t{pc::graphicsScanWidth} * pc::graphicsScanLines);
    // Composed straight into the frame's buffers: the same frame; without an image, none.
    display::Frame direct;
    display::composeFrame(pc, direct, true);
    EXPECT_EQ(direct.image.pixels, frame.image.pixels);
    EXPECT_EQ(direct.image.indices, frame.image.indices);
    EXPECT_EQ(direct.retrace, frame.retrace);
    display::composeFrame(pc, direct, false);
    // The buffers were filled by the call before, so this shows that they are emptied and not
    // merely left alone, while the moment is still set.
    EXPECT_EQ(direct.width(), 0u);
    EXPECT_TRUE(direct.image.pixels.empty());
    EXPECT_EQ(direct.dot, frame.dot);
    // A later retrace of the same screen: only its number and moment differ.
    display::composeFrameAt(pc, 90, frame);
    // The number comes from the argument: the PC itself was run for only 3 + 1 retraces.
    EXPECT_EQ(frame.retrace, 90u);
    EXPECT_EQ(frame.dot, pc::retraceStartDot(90));
}

}  // namespace
