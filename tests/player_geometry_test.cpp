// Where the picture lands in the window: the 4:3 frame, whole multiples of 200 lines,
// centred, and the sizes sharp-bilinear scales through.
#include <gtest/gtest.h>

#include "display/frame_geometry.h"

namespace {

using display::Aspect;
using display::Ratio;
using display::Rect;
using display::Scaling;
using display::Size;

TEST(PlayerGeometry, FrameRectanglesForWindowSizes) {
    struct Case {
        const char* name;
        Size output;
        Ratio ratio;
        Scaling scaling;
        Rect frame;
    };
    const Ratio monitor{4, 3};
    const Case cases[] = {
        {"scale 3 window, exactly filled", {800, 600}, monitor, Scaling::IntegerLines, {0, 0, 800, 600}},
        {"wide window: pillarboxed", {1100, 700}, monitor, Scaling::IntegerLines, {150, 50, 800, 600}},
        {"tall window: held back by its width", {820, 1000}, monitor, Scaling::IntegerLines, {10, 200, 800, 600}},
        {"1080p fullscreen: 1000 lines", {1920, 1080}, monitor, Scaling::IntegerLines, {293, 40, 1333, 1000}},
        {"1080p fit: the whole height", {1920, 1080}, monitor, Scaling::Fit, {240, 0, 1440, 1080}},
        {"not 16:10 in a 16:10 window", {1280, 800}, monitor, Scaling::IntegerLines, {106, 0, 1067, 800}},
        {"square pixels of mode 0x13 are 16:10", {1280, 800}, {320, 200}, Scaling::IntegerLines, {0, 0, 1280, 800}},
        {"smaller than 200 lines: fitted", {200, 150}, monitor, Scaling::IntegerLines, {0, 0, 200, 150}},
        {"narrow sliver: fitted to the width", {90, 500}, monitor, Scaling::IntegerLines, {0, 216, 89, 67}},
        {"odd leftover split down", {801, 601}, monitor, Scaling::IntegerLines, {0, 0, 800, 600}},
        {"minimised window", {0, 0}, monitor, Scaling::IntegerLines, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Rect frame = display::frameRect(c.output, c.ratio, c.scaling);
        EXPECT_EQ(frame, c.frame) << c.name << ": got " << frame.x << "," << frame.y << " " << frame.width << "x"
                                  << frame.height;
    }
}

TEST(PlayerGeometry, BothModesFillTheSameFrameAtFourToThree) {
    const Ratio graphics = display::frameRatio(Aspect::Monitor, 320, 400);
    const Ratio text = display::frameRatio(Aspect::Monitor, 720, 400);
    EXPECT_EQ(display::frameRect({1024, 768}, graphics, Scaling::IntegerLines),
              display::frameRect({1024, 768}, text, Scaling::IntegerLines));
    // Square pixels count mode 0x13's doubled scan lines once, and text mode's dots as they are.
    const Ratio squareGraphics = display::frameRatio(Aspect::SquarePixels, 320, 400);
    const Ratio squareText = display::frameRatio(Aspect::SquarePixels, 720, 400);
    EXPECT_EQ(squareGraphics.width * 200, squareGraphics.height * 320);
    EXPECT_EQ(squareText.width * 400, squareText.height * 720);
}

TEST(PlayerGeometry, WindowSizesOfTheScaleOption) {
    EXPECT_EQ(display::windowSize(3, {4, 3}), (Size{800, 600}));
    EXPECT_EQ(display::windowSize(2, {4, 3}), (Size{533, 400}));
    EXPECT_EQ(display::windowSize(2, {320, 200}), (Size{640, 400}));
}

TEST(PlayerGeometry, SharpBilinearScalesUpByWholeNumbersThenOnlyDown) {
    struct Case {
        unsigned width, height;
        Rect frame;
        Size intermediate;
    };
    const Case cases[] = {
        {320, 400, {0, 0, 800, 600}, {960, 800}},
        {320, 400, {0, 0, 640, 400}, {640, 400}},
        {720, 400, {0, 0, 800, 600}, {1440, 800}},
        {320, 400, {0, 0, 200, 150}, {320, 400}},
    };
    for (const Case& c : cases) {
        const Size size = display::sharpIntermediateSize(c.width, c.height, c.frame);
        EXPECT_EQ(size, c.intermediate) << c.width << "x" << c.height << " into " << c.frame.width << "x"
                                        << c.frame.height;
        EXPECT_EQ(size.width % c.width, 0u);
        EXPECT_EQ(size.height % c.height, 0u);
        EXPECT_GE(size.width, c.frame.width);
        EXPECT_GE(size.height, c.frame.height);
    }
}

}  // namespace

TEST(PlayerGeometry, ExportFramesAreWholeDotsPerPixelAcross) {
    struct Case {
        Aspect aspect;
        unsigned columnsPerPixel;
        Size frame;
    };
    // The formats' default sizes: a GIF's and a WebP's at 2, a video's at 5 (4:3) and 4 (square).
    const Case cases[] = {
        {Aspect::Monitor, 2, {640, 480}},   {Aspect::SquarePixels, 2, {640, 400}},
        {Aspect::Monitor, 5, {1600, 1200}}, {Aspect::SquarePixels, 4, {1280, 800}},
        {Aspect::Monitor, 1, {320, 240}},   {Aspect::SquarePixels, 1, {320, 200}},
    };
    for (const Case& c : cases) {
        const Size frame = display::exportFrameSize(c.aspect, c.columnsPerPixel);
        EXPECT_EQ(frame, c.frame) << (c.aspect == Aspect::Monitor ? "4:3" : "square") << " x" << c.columnsPerPixel
                                  << ": " << frame.width << " x " << frame.height;
        // Square pixels are the 320 x 200 picture's, 4:3 the monitor's.
        const Ratio shape = display::frameRatio(c.aspect, pc::graphicsScanWidth, pc::graphicsScanLines);
        EXPECT_EQ(frame.width * shape.height, frame.height * shape.width);
    }
}
