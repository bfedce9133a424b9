// The window's nearest-pixel scale: every frame dot takes the source dot its centre falls
// in, whatever sizes came before, and a part of the frame scaled alone is that part of the
// whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "frontend/nearest_scale.h"

namespace {

using frontend::NearestScale;
using display::Size;

std::vector<uint32_t> numbered(unsigned width, unsigned height) {
    std::vector<uint32_t> image(size_t{width} * height);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint32_t>(i);
    return image;
}

std::vector<uint32_t> scaled(const NearestScale& scale, const std::vector<uint32_t>& image) {
    const Size frame = scale.frame();
    std::vector<uint32_t> out(size_t(frame.width) * size_t(frame.height));
    scale.scaleRows(image.data(), reinterpret_cast<uint8_t*>(out.data()), frame.width * 4, 0, frame.height);
    return out;
}

TEST(PlayerNearestScale, EachDotTakesTheSourceDotItsCentreFallsIn) {
    struct Case {
        unsigned width, height;
        Size frame;
    };
    // Mode 0x13's 320 x 400 at 4:3 in 800 x 600 and 1600 x 1200, text mode's 720 x 400, and
    // back: the tables follow the image as well as the frame.
    const Case cases[] = {{320, 400, {800, 600}},
                          {720, 400, {800, 600}},
                          {320, 400, {800, 600}},
                          {320, 400, {1600, 1200}},
                          {320, 400, {333, 251}}};
    NearestScale scale;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " in " + std::to_string(c.frame.width) +
                     "x" + std::to_string(c.frame.height));
        scale.fit(c.width, c.height, c.frame);
        const std::vector<uint32_t> image = numbered(c.width, c.height);
        const std::vector<uint32_t> out = scaled(scale, image);
        for (int y = 0; y < c.frame.height; ++y)
            for (int x = 0; x < c.frame.width; ++x) {
                const double sourceX = (x + 0.5) * c.width / c.frame.width,
                             sourceY = (y + 0.5) * c.height / c.frame.height;
                ASSERT_EQ(out[size_t(y) * size_t(c.frame.width) + size_t(x)],
                          unsigned(sourceY) * c.width + unsigned(sourceX))
                    << x << ", " << y;
            }
    }
}

TEST(PlayerNearestScale, ThePartThatChangedIsScaledAsTheWholeWouldBe) {
    NearestScale scale;
    EXPECT_TRUE(scale.fit(320, 400, {800, 600}));
    EXPECT_FALSE(scale.fit(320, 400, {800, 600}));
    // Rows in pairs, as mode 0x13 shows them, so that whole rows are copied.
    std::vector<uint32_t> image = numbered(320, 400);
    for (unsigned row = 1; row < 400; row += 2)
        std::copy_n(image.begin() + (row - 1) * 320, 320, image.begin() + row * 320);
    const std::vector<uint32_t> whole = scaled(scale, image);
    const auto [top, bottom] = scale.frameRows(101, 104);
    EXPECT_EQ(top, 151);  // frame row 151's centre, 151.5 / 1.5 = 101
    EXPECT_EQ(bottom, 156);
    std::vector<uint32_t> part(size_t(bottom - top) * 800);
    scale.scaleRows(image.data(), reinterpret_cast<uint8_t*>(part.data()), 800 * 4, top, bottom);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), whole.begin() + top * 800));
    const auto [none, nothing] = scale.frameRows(0, 0);
    EXPECT_LE(nothing, none);
}

}  // namespace
