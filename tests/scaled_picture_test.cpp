// Scan-outs scaled to an export's frame.
#include "render/scaled_picture.h"

#include <gtest/gtest.h>

namespace {

// Text mode in a 640 x 480 frame keeps every dot column of every glyph: a comma stays a
// comma. Each cell of the test screen has one lit column, a different one in each cell.
TEST(ScaledPicture, TextModeNarrowerThanItsDotsKeepsEveryGlyphColumn) {
    display::Frame frame;
    pc::ScanOutImage& text = frame.image;
    text.width = pc::textScanWidth;
    text.height = 400;
    text.pixels.assign(size_t{text.width} * text.height, 0x000000);
    for (unsigned y = 0; y < text.height; ++y)
        for (unsigned cell = 0; cell < 80; ++cell) text.pixels[y * text.width + cell * 9 + cell % 8] = 0xAAAAAA;
    render::FrameScaler small({640, 480}, display::Look::Sharp);
    const render::ScaledPicture& picture = small.scale(frame);
    for (unsigned y : {0u, 239u, 479u})
        for (unsigned x = 0; x < 640; ++x)
            EXPECT_EQ(picture.colourAt(size_t{y} * 640 + x), x % 8 == (x / 8) % 8 ? 0xAAAAAAu : 0u) << x << ", " << y;
    // At 720 dots and more the screen keeps its ninth columns.
    render::FrameScaler wide({1440, 480}, display::Look::Sharp);
    const render::ScaledPicture& widePicture = wide.scale(frame);
    for (unsigned x = 0; x < 1440; ++x)
        EXPECT_EQ(widePicture.colourAt(x), (x / 2) % 9 == (x / 18) % 8 ? 0xAAAAAAu : 0u) << x;
}

}  // namespace
