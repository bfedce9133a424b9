// The VGA monitor's look: the gap between scan lines that bright lines close, the soft edges
// along a line, a golden picture of the built-in show at 1600 x 1200, and the sharp look
// unchanged beside it.
#include "render/crt_look.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "builtin/builtin_show.h"
#include "render/png_writer.h"
#include "render/scaled_picture.h"
#include "show_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned width = 1600;
constexpr unsigned height = 1200;

pc::ScanOutImage uniformImage(unsigned dots, uint32_t colour) {
    pc::ScanOutImage image;
    image.width = dots;
    image.height = 400;
    image.pixels.assign(size_t{dots} * 400, colour);
    return image;
}

unsigned green(uint32_t colour) {
    return colour >> 8 & 0xFF;
}

struct GapRow {
    const char* name;
    uint32_t colour;
    // The darkest row between two scan lines as a share of a line's centre, at most and at least.
    double darkestAtMost;
    double darkestAtLeast;
};

// At 1200 rows each scan line has three: its centre at its level, and two rows a third of a
// line off it, where a dark line has faded and a bright one still shines.
TEST(CrtLook, TheGapBetweenScanLinesClosesAsTheyBrighten) {
    const GapRow rows[] = {
        {"dark grey", 0x303030, 0.7, 0.5},
        {"mid grey", 0x808080, 0.95, 0.8},
        {"white", 0xFFFFFF, 1.0, 1.0},
    };
    for (const GapRow& row : rows) {
        for (const unsigned dots : {pc::graphicsScanWidth, pc::textScanWidth}) {
            std::vector<uint32_t> rgb;
            render::drawCrtLook(uniformImage(dots, row.colour), width, height, rgb);
            ASSERT_EQ(rgb.size(), size_t{width} * height);
            const unsigned centre = green(rgb[size_t{600} * width + 800]);
            // The line's own level, and a little of its neighbours' beams.
            EXPECT_GE(centre, green(row.colour)) << row.name;
            EXPECT_LE(centre, green(row.colour) * 1.05) << row.name;
            double darkest = 1;
            for (unsigned y = 3; y < height - 3; ++y)
                for (const unsigned x : {0u, 777u, width - 1})
                    darkest = std::min(darkest, green(rgb[size_t{y} * width + x]) / double(centre));
            EXPECT_LE(darkest, row.darkestAtMost) << row.name << ", " << dots << " dots";
            EXPECT_GE(darkest, row.darkestAtLeast) << row.name << ", " << dots << " dots";
        }
    }
}

// A black dot beside a white one: the edge rises within one dot of the 5 pixels each takes,
// steadily, and the rest of each dot keeps its own level.
TEST(CrtLook, EdgesAlongALineAreSoftWithinADot) {
    pc::ScanOutImage image = uniformImage(pc::graphicsScanWidth, 0);
    for (unsigned line = 0; line < 400; ++line)
        for (unsigned dot = 160; dot < 320; ++dot) image.pixels[line * 320 + dot] = 0xFFFFFF;
    std::vector<uint32_t> rgb;
    render::drawCrtLook(image, width, height, rgb);
    const uint32_t* centreRow = &rgb[size_t{600} * width];
    for (unsigned x = 0; x + 1 < width; ++x) EXPECT_LE(green(centreRow[x]), green(centreRow[x + 1])) << x;
    EXPECT_EQ(green(centreRow[795]), 0u);
    EXPECT_EQ(green(centreRow[804]), 255u);
    EXPECT_GT(green(centreRow[800]), 0u);
    EXPECT_LT(green(centreRow[799]), 255u);
}

pc::ScanOutImage builtInShowAt(uint64_t retrace) {
    pc::ScanOutImage kept;
    fixture::RunOptions options;
    options.maxRetraces = retrace;
    options.onRetrace = [&](pc::VirtualPc&, const pc::ScanOutImage& image) {
        if (image.retrace == retrace) kept = image;
    };
    fixture::runShow(builtin::builtinShow(), options);
    return kept;
}

std::vector<uint32_t> readRgbPng(const fs::path& file, unsigned& pngWidth, unsigned& pngHeight) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, file.c_str())) return {};
    png.format = PNG_FORMAT_BGRA;
    std::vector<uint32_t> pixels(size_t{png.width} * png.height);
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) return {};
    pngWidth = png.width;
    pngHeight = png.height;
    for (uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
    return pixels;
}

// A part of the built-in show: the scroll text over the water, at 1600 x 1200 as the
// monitor showed it: to within one level per component of the stored picture (RETRACE_WRITE_GOLDEN=1
// writes it anew). The sharp look of the same retrace is its dots scaled by nearest neighbour.
TEST(CrtLook, TheBuiltInShowAsTheGoldenPicture) {
    const pc::ScanOutImage image = builtInShowAt(556);
    ASSERT_EQ(image.width, pc::graphicsScanWidth);
    std::vector<uint32_t> rgb;
    render::drawCrtLook(image, width, height, rgb);
    constexpr unsigned left = 1100, top = 860, cropWidth = 400, cropHeight = 240;
    std::vector<uint32_t> crop;
    for (unsigned y = top; y < top + cropHeight; ++y)
        crop.insert(crop.end(), &rgb[size_t{y} * width + left], &rgb[size_t{y} * width + left + cropWidth]);
    const fs::path golden = fs::path(RETRACE_SOURCE_DIR) / "tests/fixtures/crt_look/harbour-556.png";
    if (std::getenv("RETRACE_WRITE_GOLDEN"))
        render::writeRgbPng(OutputFolder(golden.parent_path()), golden.filename().string(), cropWidth, cropHeight,
                            crop.data());
    unsigned goldenWidth = 0, goldenHeight = 0;
    const std::vector<uint32_t> expected = readRgbPng(golden, goldenWidth, goldenHeight);
    ASSERT_EQ(goldenWidth, cropWidth) << golden;
    ASSERT_EQ(goldenHeight, cropHeight) << golden;
    size_t differing = 0;
    for (size_t i = 0; i < crop.size(); ++i)
        for (const int shift : {0, 8, 16})
            differing += std::abs(int(crop[i] >> shift & 0xFF) - int(expected[i] >> shift & 0xFF)) > 1;
    EXPECT_EQ(differing, 0u);

    display::Frame frame;
    frame.image = image;
    render::FrameScaler scaler({width, height}, display::Look::Sharp);
    const render::ScaledPicture& sharp = scaler.scale(frame);
    EXPECT_TRUE(sharp.rgb.empty());
    size_t notNearest = 0;
    for (unsigned y = 0; y < height; y += 7)
        for (unsigned x = 0; x < width; x += 3)
            notNearest += sharp.colourAt(size_t{y} * width + x) != image.pixels[(y / 3) * 320 + x / 5];
    EXPECT_EQ(notNearest, 0u);
}

}  // namespace
