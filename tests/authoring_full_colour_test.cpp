// Pictures in full colour: read, fitted to the screen, quantised into the entries the
// palette plan leaves them, and existing projects built as before.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "authoring/full_colour_image.h"
#include "authoring/project.h"
#include "authoring_project_fixture.h"
#include "builtin/builtin_show.h"
#include "common/atomic_file.h"
#include "common/hex_text.h"
#include "common/input_error.h"
#include "pc/vga/dac_colour.h"
#include "show_fixture.h"

namespace {

using authoring::Fit;
using authoring::Rgb8;
using authoring::RgbImage;

const std::filesystem::path fixtures = std::filesystem::path(RETRACE_SOURCE_DIR) / "tests/fixtures/authoring";

// photo.jpg: 400 x 200, twice as wide as high, made with
// `convert -size 400x200 -seed 14 plasma:steelblue-orange -blur 0x1 -quality 85 photo.jpg`.
std::vector<uint8_t> photo() {
    return readWholeFile(fixtures / "photo.jpg");
}

// Red counts the column and green the row, so a screen pixel tells where it came from.
RgbImage ramps(unsigned width, unsigned height) {
    RgbImage image{width, height, std::vector<Rgb8>(size_t{width} * height)};
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            image.pixels[y * width + x] = {uint8_t(x * 255 / (width - 1)), uint8_t(y * 255 / (height - 1)), 200};
    return image;
}

TEST(FullColour, FitModesKeepOrCutTheShape) {
    const RgbImage wide = ramps(400, 150);  // 8:3 shown, twice the screen's 4:3
    struct Case {
        Fit fit;
        unsigned x, y;
        int red, green, blue;  // -1: any
    };
    const Case cases[] = {
        {Fit::Stretch, 0, 100, 0, -1, 200}, {Fit::Stretch, 319, 100, 255, -1, 200},
        {Fit::Cover, 0, 0, 64, 0, 200},     {Fit::Cover, 319, 199, 191, 255, 200},
        {Fit::Contain, 0, 0, 0, 0, 0},      {Fit::Contain, 160, 49, 0, 0, 0},
        {Fit::Contain, 0, 50, 0, 1, 200},   {Fit::Contain, 319, 149, 255, 254, 200},
        {Fit::Contain, 160, 150, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const RgbImage screen = authoring::fitToScreen(wide, c.fit);
        ASSERT_EQ(screen.width, 320u);
        ASSERT_EQ(screen.height, 200u);
        const Rgb8 p = screen.pixels[c.y * 320 + c.x];
        SCOPED_TRACE("fit " + std::to_string(int(c.fit)) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        if (c.red >= 0) EXPECT_NEAR(p.red, c.red, 2);
        if (c.green >= 0) EXPECT_NEAR(p.green, c.green, 2);
        EXPECT_NEAR(p.blue, c.blue, 1);
    }
    // A 4:3 picture fills the screen alike in every mode.
    const RgbImage square = ramps(640, 480);
    const RgbImage stretched = authoring::fitToScreen(square, Fit::Stretch);
    for (Fit fit : {Fit::Cover, Fit::Contain})
        EXPECT_TRUE(authoring::fitToScreen(square, fit).pixels == stretched.pixels);
}

TEST(FullColour, ReadsJpegAndGreyscaleAndTruecolourPng) {
    const RgbImage jpeg = authoring::readFullColourImage(photo(), "photo.jpg");
    EXPECT_EQ(jpeg.width, 400u);
    EXPECT_EQ(jpeg.height, 200u);
    // Greyscale with alpha: half-transparent white lies over black as half its light, which
    // sRGB writes as 186, not 128.
    const uint8_t greyAlpha[] = {255, 128, 100, 255};
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = 2;
    png.height = 1;
    png.format = PNG_FORMAT_GA;
    std::vector<uint8_t> encoded(1024);
    png_alloc_size_t size = encoded.size();
    ASSERT_TRUE(png_image_write_to_memory(&png, encoded.data(), &size, 0, greyAlpha, 0, nullptr));
    encoded.resize(size);
    ASSERT_TRUE(authoring::isFullColourImage(encoded));
    const RgbImage grey = authoring::readFullColourImage(encoded, "grey.png");
    ASSERT_EQ(grey.pixels.size(), 2u);
    EXPECT_NEAR(grey.pixels[0].red, 186, 3);
    EXPECT_EQ(grey.pixels[0].red, grey.pixels[0].blue);
    EXPECT_EQ(grey.pixels[1], (Rgb8{100, 100, 100}));
    EXPECT_TRUE(authoring::isFullColourImage(readWholeFile(fixtures / "truecolour.png")));
    // Indexed at the screen's size it is a picture to take as it is; at any other size (ImageMagick
    // writes small images with few colours as indexed PNGs) a picture to scale like a photo.
    EXPECT_TRUE(authoring::isFullColourImage(readWholeFile(fixtures / "indexed8.png")));
    const RgbImage indexed = authoring::readFullColourImage(readWholeFile(fixtures / "indexed8.png"), "indexed8.png");
    EXPECT_EQ(indexed.width * indexed.height, 15u);
    const authoring::IndexedImage screenSized{320, 200, std::vector<uint8_t>(64000), {{0, 0, 0}}};
    EXPECT_FALSE(authoring::isFullColourImage(authoring::encodePng(screenSized)));
    std::vector<uint8_t> cut = photo();
    cut.resize(40);
    try {
        authoring::readFullColourImage(cut, "cut.jpg");
        ADD_FAILURE() << "accepted";
    } catch (const InputError& error) {
        EXPECT_NE(std::string(error.what()).find("cut.jpg: broken JPEG"), std::string::npos) << error.what();
    }
}

// The small project of the other tests with the photo for its picture.
std::string photoProjectText() {
    std::string toml = fixture::smallProjectBase;
    toml.replace(toml.find("picture.png"), 11, "photo.jpg");
    return toml;
}
const std::string photoProject = photoProjectText();

authoring::BuiltShow buildPhoto(const std::string& pictureKeys, const std::string& script = "HI {cycle 40 48 1}A{pop}",
                                const std::string& more = "") {
    std::string toml = more + photoProject;
    toml.replace(toml.find("[font]"), 0, pictureKeys + "\n");
    authoring::MemoryFiles files = fixture::smallProject(toml, script);
    files.files["photo.jpg"] = photo();
    return authoring::buildProject(files);
}

double meanError(const showfile::ShowImage& show, const RgbImage& want) {
    double total = 0;
    for (size_t i = 0; i < screenBytes; ++i) {
        const uint8_t* dac = show.picture().pictureDac + 3 * show.picture().picturePixels[i];
        const Rgb8 w = want.pixels[i];
        total += std::abs(pc::widenDacComponent(dac[0]) - w.red) + std::abs(pc::widenDacComponent(dac[1]) - w.green) +
                 std::abs(pc::widenDacComponent(dac[2]) - w.blue);
    }
    return total / (3.0 * screenBytes);
}

TEST(FullColour, PhotoTakesTheEntriesThePlanLeavesItInEveryFit) {
    const RgbImage source = authoring::readFullColourImage(photo(), "photo.jpg");
    const authoring::IndexedImage sheet = fixture::projectSheet();
    for (const char* fit : {"stretch", "cover", "contain"})
        for (bool dither : {false, true}) {
            SCOPED_TRACE(std::string(fit) + (dither ? " dithered" : ""));
            const authoring::BuiltShow built =
                buildPhoto(std::string("fit = \"") + fit + "\"\ndither = " + (dither ? "true" : "false"));
            const showfile::ShowImage& show = built.show;
            // The font keeps its entries, colours and pixels; the cycle keeps 40-47.
            authoring::PaletteEntries font;
            for (uint8_t p : sheet.pixels) font.set(p);
            ASSERT_EQ(built.plan.claims.size(), 2u);
            EXPECT_EQ(built.plan.claims[0].entries, font);
            EXPECT_EQ(authoring::entryRanges(built.plan.claims[1].entries), "40-47");
            EXPECT_EQ(built.plan.pictureEntries, ~(font | built.plan.claims[1].entries));
            for (uint8_t p : sheet.pixels) ASSERT_EQ(show.picture().pictureDac[3 * p], sheet.palette[p].red >> 2);
            EXPECT_EQ(std::memcmp(show.fontSheet().pixels, sheet.pixels.data(), screenBytes - 11), 0);
            for (size_t i = 0; i < screenBytes; ++i)
                ASSERT_TRUE(built.plan.pictureEntries[show.picture().picturePixels[i]]) << "pixel " << i;
            const Fit mode = fit[0] == 's' ? Fit::Stretch : fit[2] == 'v' ? Fit::Cover : Fit::Contain;
            const RgbImage want = authoring::fitToScreen(source, mode);
            EXPECT_LT(meanError(show, want), dither ? 6.0 : 5.0);
            const std::vector<std::string> lines = built.plan.describe();
            ASSERT_EQ(lines.size(), 3u);
            EXPECT_EQ(lines[1], "  {cycle 40 48 1} at proj/script.txt:1:4: 8 entries, 40-47");
        }
    // Dithering changes the pixels, not the plan.
    const authoring::BuiltShow plain = buildPhoto("dither = false"), dithered = buildPhoto("dither = true");
    EXPECT_NE(std::memcmp(plain.show.picture().picturePixels, dithered.show.picture().picturePixels, screenBytes), 0);
}

TEST(FullColour, PlanThatDoesNotFitSaysWhatTakesHowMany) {
    try {
        buildPhoto("", "HI {cycle 40 48 1}A{pop}", "reserve = [[16, 256], 3]\n");
        ADD_FAILURE() << "built";
    } catch (const InputError& error) {
        EXPECT_NE(std::string(error.what())
                      .find("proj/photo.jpg: the palette plan leaves the picture no entry: the font (proj/font.png) "
                            "takes 16 (0-15); {cycle 40 48 1} at proj/script.txt:1:4 takes 8 (40-47); reserve at "
                            "proj/show.toml:1:12 takes 240 (16-255)"),
                  std::string::npos)
            << error.what();
    }
    // Reserved entries are left to the author, the picture takes the rest.
    const authoring::BuiltShow built = buildPhoto("", "HI ", "reserve = [[200, 210], 255]\n");
    for (size_t i = 0; i < screenBytes; ++i) {
        const uint8_t p = built.show.picture().picturePixels[i];
        ASSERT_TRUE(p >= 16 && p != 255 && (p < 200 || p >= 210)) << int(p);
    }
}

TEST(FullColour, SheetInColoursOfItsOwnGetsEntriesBesideAnIndexedPicture) {
    authoring::MemoryFiles files = fixture::smallProject(fixture::smallProjectBase, "AB ");
    // A picture that uses entries 0-15, and a sheet whose colours 1-15 are its own.
    authoring::IndexedImage sheet = fixture::projectSheet();
    for (unsigned i = 1; i < 16; ++i) sheet.palette[i] = {uint8_t(255 - i), 0, uint8_t(i * 16)};
    files.files["font.png"] = authoring::encodePng(sheet);
    const authoring::BuiltShow built = authoring::buildProject(files);
    const showfile::ShowImage& show = built.show;
    ASSERT_EQ(built.warnings.size(), 1u);
    EXPECT_NE(built.warnings[0].find("the sheet's colours are not the picture's; they take entries 0, 16-30"),
              std::string::npos)
        << built.warnings[0];
    // Every sheet pixel shows the sheet's colour; the picture's pixels and palette stay.
    for (size_t i = 0; i < screenBytes - 11; ++i) {
        const uint8_t* dac = show.picture().pictureDac + 3 * show.fontSheet().pixels[i];
        const Rgb8 want = sheet.palette[sheet.pixels[i]];
        ASSERT_EQ(dac[0], want.red >> 2) << i;
        ASSERT_EQ(dac[2], want.blue >> 2) << i;
    }
    const authoring::IndexedImage picture = fixture::projectPicture();
    EXPECT_EQ(std::memcmp(show.picture().picturePixels, picture.pixels.data(), screenBytes - 6), 0);
    EXPECT_EQ(show.picture().pictureDac[3 * 5 + 1], picture.palette[5].green >> 2);
    // Fitting and dithering are for pictures in full colour only.
    std::string toml = fixture::smallProjectBase;
    toml.insert(toml.find("[font]"), "fit = \"stretch\"\n");
    files.put("show.toml", toml);
    const authoring::BuiltShow fitted = authoring::buildProject(files);
    ASSERT_EQ(fitted.warnings.size(), 2u);
    EXPECT_EQ(fitted.warnings[0],
              "proj/show.toml:5:7: warning: fit and dither are for pictures in full colour; "
              "proj/picture.png is indexed and is taken as it is");
}

TEST(FullColour, GreyscalePathImageIsBlackOrLine) {
    // A grey line, brighter to the right, on black: only "black or not" counts.
    std::vector<uint8_t> grey(64000, 0);
    for (unsigned x = 0; x < 320; ++x) grey[(100 + x % 3) * 320 + x] = static_cast<uint8_t>(1 + x * 254 / 319);
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = 320;
    png.height = 200;
    png.format = PNG_FORMAT_GRAY;
    png_alloc_size_t size = 0;
    ASSERT_TRUE(png_image_write_get_memory_size(png, size, 0, grey.data(), 0, nullptr));
    std::vector<uint8_t> encoded(size);
    ASSERT_TRUE(png_image_write_to_memory(&png, encoded.data(), &size, 0, grey.data(), 0, nullptr));
    authoring::MemoryFiles files =
        fixture::smallProject(fixture::smallProjectBase + std::string("[path]\nimage = \"path.png\"\n"), "A");
    files.files["path.png"] = encoded;
    const authoring::BuiltShow built = authoring::buildProject(files);
    const ShowData& d = built.show.data();
    ASSERT_EQ(d.pathWidth, 320u);
    for (unsigned x = 0; x < 320; ++x) EXPECT_EQ(d.pathColumns[x], (100 + x % 3) * 320 + x) << x;
}

TEST(FullColour, IndexedPictureOfAnotherSizeIsScaledAndATinyOneIsWarned) {
    authoring::MemoryFiles files = fixture::smallProject(fixture::smallProjectBase, "A");
    const authoring::IndexedImage photoSized{640, 480, std::vector<uint8_t>(640 * 480), {{0, 0, 0}}};
    files.files["picture.png"] = authoring::encodePng(photoSized);
    EXPECT_TRUE(authoring::buildProject(files).warnings.empty());
    const authoring::IndexedImage tiny{32, 20, std::vector<uint8_t>(32 * 20), {{90, 20, 20}}};
    files.files["picture.png"] = authoring::encodePng(tiny);
    const authoring::BuiltShow built = authoring::buildProject(files);
    ASSERT_EQ(built.warnings.size(), 1u);
    EXPECT_EQ(built.warnings[0],
              "proj/picture.png: warning: the picture is 32 x 20 pixels, enlarged 10 times to fill the 320 x 200 "
              "screen, so it shows in blocks: give it at 320 x 200 or larger");
}

// A block as the FNV-1a hashes of its 4 KiB slices, folded to 32 bits: a change then names
// the block and the bytes it lies in, where one hash of everything says only that it changed.
constexpr size_t sliceBytes = 0x1000;

std::vector<uint32_t> sliceHashes(const void* block, size_t length) {
    std::vector<uint32_t> hashes;
    for (size_t start = 0; start < length; start += sliceBytes) {
        uint64_t hash = 14695981039346656037ull;
        for (size_t i = start; i < std::min(length, start + sliceBytes); ++i)
            hash = (hash ^ static_cast<const uint8_t*>(block)[i]) * 1099511628211ull;
        hashes.push_back(static_cast<uint32_t>(hash ^ (hash >> 32)));
    }
    return hashes;
}

TEST(FullColour, ExampleProjectBuildsAsBefore) {
    // The three blocks of examples/harbour as they were built before pictures in full colour
    // and the palette plan existed (its font sheet painted from the text font with the glyph
    // rows mended to the VGA's).
    const authoring::BuiltShow built =
        authoring::buildProject(authoring::FolderFiles(std::filesystem::path(RETRACE_SOURCE_DIR) / "examples/harbour"));
    struct Block {
        const char* name;
        const void* bytes;
        size_t length;
        std::vector<uint32_t> golden;
    };
    const Block blocks[] = {
        {"FontSheet",
         built.show.fontSheet().pixels,
         screenBytes,
         {0x7FE522FD, 0x3EFF7215, 0xE786D8C1, 0x178D09C4, 0xC447C1D3, 0xEF84DCAF, 0x0F1E9822, 0x0CEC284E, 0x1BDCA750,
          0x77016FA6, 0x77016FA6, 0x77016FA6, 0x77016FA6, 0x77016FA6, 0x77016FA6, 0xA0BCB6CA}},
        {"ShowData",
         &built.show.data(),
         showDataBytes,
         {0x8954C51E, 0x77016FA6, 0x77016FA6, 0x77016FA6, 0x77016FA6, 0x77016FA6, 0x77016FA6, 0x77016FA6, 0xB2D96C9A,
          0x2C4B3821, 0xD20E4051, 0x77016FA6, 0x77016FA6, 0x77016FA6, 0xDE2E0590}},
        {"PictureBlock",
         &built.show.picture(),
         pictureBlockBytes,
         {0x93911030, 0x29580E9F, 0x8BBDD674, 0xA180DCB8, 0x6AB2DB0E, 0xB15FA703, 0x3A1DF802, 0xD6C950AC, 0x7262A7C9,
          0xEEBEE68F, 0xD6F3EDBA, 0xDA3A1FC7, 0x3E737CE0, 0x24B4B2DF, 0xF2E87189, 0x609EE7D9}},
    };
    for (const Block& block : blocks) {
        const std::vector<uint32_t> hashes = sliceHashes(block.bytes, block.length);
        ASSERT_EQ(hashes.size(), block.golden.size()) << block.name;
        for (size_t i = 0; i < hashes.size(); ++i)
            EXPECT_EQ(hashes[i], block.golden[i])
                << block.name << " bytes " << hexNumber(unsigned(i * sliceBytes), 4) << "-"
                << hexNumber(unsigned(std::min(block.length, (i + 1) * sliceBytes) - 1), 4) << " changed";
    }
    EXPECT_TRUE(built.warnings.empty());
}

}  // namespace

namespace {

// A mask as wide and high as the photo: `level(x, y)` is the grey of each dot.
std::vector<uint8_t> maskPng(const std::function<uint8_t(unsigned x, unsigned y)>& level) {
    authoring::IndexedImage mask{400, 200, std::vector<uint8_t>(400 * 200), {}};
    for (unsigned g = 0; g < 256; ++g) mask.palette.push_back({uint8_t(g), uint8_t(g), uint8_t(g)});
    for (unsigned y = 0; y < 200; ++y)
        for (unsigned x = 0; x < 400; ++x) mask.pixels[y * 400 + x] = level(x, y);
    return authoring::encodePng(mask);
}

authoring::BuiltShow buildWithArea(const std::vector<uint8_t>& mask, const std::string& area,
                                   const std::string& script) {
    std::string toml = photoProject;
    toml.replace(toml.find("[font]"), 0, "cycle_areas = [{ mask = \"mask.png\", " + area + " }]\n");
    authoring::MemoryFiles files = fixture::smallProject(toml, script);
    files.files["photo.jpg"] = photo();
    files.files["mask.png"] = mask;
    return authoring::buildProject(files);
}

}  // namespace

// The lower part of the photo drawn in entries 160-191, darkest first: the area's dots use
// those entries alone, the rest of the picture none of them, and a cycle over them moves
// the area's colours and nothing else.
TEST(FullColour, CycleAreaTakesItsEntriesAndItsCycleMovesOnlyThem) {
    const authoring::BuiltShow built = buildWithArea(maskPng([](unsigned, unsigned y) { return y >= 130 ? 255 : 0; }),
                                                     "entries = \"160-191\"", "{cycle 160 192 0}{pause 300}A{pop}");
    EXPECT_TRUE(built.warnings.empty()) << built.warnings.front();
    const PictureBlock& picture = built.show.picture();
    size_t strays = 0, outside = 0;
    for (unsigned y = 0; y < 200; ++y)
        for (unsigned x = 0; x < 320; ++x) {
            const uint8_t p = picture.picturePixels[y * 320 + x];
            const bool inRange = p >= 160 && p <= 191;
            strays += y >= 130 && !inRange;
            outside += y < 130 && inRange;
        }
    EXPECT_EQ(strays, 0u);
    EXPECT_EQ(outside, 0u);
    auto lightness = [&](unsigned entry) {
        const uint8_t* c = picture.pictureDac + 3 * entry;
        return c[0] * 299 + c[1] * 587 + c[2] * 114;
    };
    for (unsigned entry = 161; entry <= 191; ++entry) EXPECT_LE(lightness(entry - 1), lightness(entry)) << entry;
    EXPECT_LT(lightness(160), lightness(191)) << "a ramp, not one colour";

    // Two retraces in a row while the cycle runs: only dots of the area change colour; the
    // band's dots may change what they show as the text moves.
    std::vector<pc::ScanOutImage> seen;
    fixture::RunOptions options;
    options.maxRetraces = 102;
    options.onRetrace = [&](pc::VirtualPc&, const pc::ScanOutImage& image) {
        if (image.retrace >= 100 && image.retrace <= 101) seen.push_back(image);
    };
    fixture::runShow(built.show, options);
    ASSERT_EQ(seen.size(), 2u);
    ASSERT_EQ(seen[0].indices.size(), seen[1].indices.size());
    size_t areaChanged = 0, otherChanged = 0;
    for (size_t i = 0; i < seen[0].indices.size(); ++i) {
        if (seen[0].indices[i] != seen[1].indices[i] || seen[0].pixels[i] == seen[1].pixels[i]) continue;
        const uint8_t entry = seen[0].indices[i];
        (entry >= 160 && entry <= 191 ? areaChanged : otherChanged) += 1;
    }
    EXPECT_GT(areaChanged, 10'000u);
    EXPECT_EQ(otherChanged, 0u);
}

// Along the mask's own gradient (left dark, right light) the entries run left to right, so
// a cycle makes the colours flow across the area.
TEST(FullColour, CycleAreaInTheMasksOrderFollowsItsGradient) {
    const authoring::BuiltShow built = buildWithArea(
        maskPng([](unsigned x, unsigned y) { return y >= 100 ? static_cast<uint8_t>(1 + x * 254 / 399) : 0; }),
        "entries = \"200-215\", order = \"mask\"", "A");
    const PictureBlock& picture = built.show.picture();
    for (unsigned y = 100; y < 200; y += 33) {
        for (unsigned x = 1; x < 320; ++x)
            EXPECT_LE(picture.picturePixels[y * 320 + x - 1], picture.picturePixels[y * 320 + x]) << x << ", " << y;
        // The cover fit shows the mask's middle two thirds, grey levels 43 to 212 of 1 to 255.
        EXPECT_EQ(picture.picturePixels[y * 320], 202);
        EXPECT_EQ(picture.picturePixels[y * 320 + 319], 213);
    }
}
