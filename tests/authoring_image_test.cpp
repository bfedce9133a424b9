// Reading pictures: every format keeps the indices and the palette exactly; what cannot
// be a show's picture is refused with a message that says why.
#include <gtest/gtest.h>

#include <filesystem>

#include "authoring/dac_palette.h"
#include "authoring/indexed_image.h"
#include "common/atomic_file.h"
#include "common/input_error.h"

namespace {

using authoring::IndexedImage;
using authoring::Rgb8;

const std::filesystem::path fixtures = std::filesystem::path(RETRACE_SOURCE_DIR) / "tests/fixtures/authoring";

// The picture tests/fixtures/authoring/make_images.py writes in every format.
constexpr uint8_t base[3][5] = {{10, 200, 255, 0, 7}, {9, 9, 9, 9, 9}, {1, 2, 3, 4, 250}};

IndexedImage readFixture(const std::string& name) {
    return authoring::readIndexedImage(readWholeFile(fixtures / name), name);
}

TEST(IndexedImages, EveryFormatKeepsIndicesAndPalette) {
    struct Case {
        const char* file;
        unsigned colours;
    };
    for (const Case& c : std::vector<Case>{{"indexed8.png", 256},
                                           {"indexed4.png", 16},
                                           {"indexed2.png", 4},
                                           {"indexed1.png", 2},
                                           {"picture.pcx", 256},
                                           {"picture.bmp", 256},
                                           {"picture-rle8.bmp", 256},
                                           {"picture.lbm", 256},
                                           {"planar.iff", 16}}) {
        const IndexedImage image = readFixture(c.file);
        ASSERT_EQ(image.width, 5u) << c.file;
        ASSERT_EQ(image.height, 3u) << c.file;
        for (unsigned y = 0; y < 3; ++y)
            for (unsigned x = 0; x < 5; ++x)
                EXPECT_EQ(image.pixels[y * 5 + x], base[y][x] % c.colours) << c.file << " at " << x << ", " << y;
        ASSERT_EQ(image.palette.size(), c.colours) << c.file;
        for (unsigned i = 0; i < c.colours; ++i)
            EXPECT_EQ(image.palette[i], (Rgb8{uint8_t(i), uint8_t(255 - i), uint8_t(3 * i)}))
                << c.file << " entry " << i;
    }
}

TEST(IndexedImages, PngWrittenHereReadsBackTheSame) {
    IndexedImage image{7, 2, {0, 1, 2, 3, 4, 5, 6, 255, 254, 253, 252, 251, 250, 249}, std::vector<Rgb8>(256)};
    for (unsigned i = 0; i < 256; ++i) image.palette[i] = Rgb8{uint8_t(i), uint8_t(i ^ 0x55), uint8_t(7 * i)};
    const IndexedImage back = authoring::readPng(authoring::encodePng(image), "x.png");
    EXPECT_EQ(back.pixels, image.pixels);
    EXPECT_EQ(back.palette, image.palette);
}

TEST(IndexedImages, RefusesWhatIsNotAnIndexedPicture) {
    struct Case {
        std::string name;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    std::vector<uint8_t> truncatedPcx = readWholeFile(fixtures / "picture.pcx");
    truncatedPcx.resize(130);
    std::vector<uint8_t> rle = readWholeFile(fixtures / "picture-rle8.bmp");
    rle.resize(rle.size() - 2);
    std::vector<uint8_t> png = readWholeFile(fixtures / "indexed8.png");
    png.resize(60);
    const std::vector<Case> cases{
        {"truecolour.png", readWholeFile(fixtures / "truecolour.png"),
         "a truecolour image (RGB); the show needs an indexed"},
        {"cut.png", png, "broken PNG"},
        {"short.pcx", truncatedPcx, "too short for a 256-colour PCX"},
        {"rle.bmp", rle, "ends before its end-of-bitmap mark"},
        {"empty", {}, "not a picture this tool reads"},
        {"text.txt", {'h', 'e', 'l', 'l', 'o'}, "not a picture this tool reads"},
        {"form.iff", {'F', 'O', 'R', 'M', 0, 0, 0, 4, '8', 'S', 'V', 'X'}, "neither a PBM nor an ILBM"},
    };
    for (const Case& c : cases) {
        try {
            authoring::readIndexedImage(c.bytes, c.name);
            ADD_FAILURE() << c.name << " was read";
        } catch (const InputError& error) {
            const std::string text = error.what();
            EXPECT_EQ(text.rfind(c.name + ": ", 0), 0u) << text;
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
        }
    }
}

TEST(IndexedImages, EveryCutOfEveryFixtureIsReadOrRefused) {
    for (const char* name : {"indexed8.png", "indexed1.png", "picture.pcx", "picture.bmp", "picture-rle8.bmp",
                             "picture.lbm", "planar.iff"}) {
        const std::vector<uint8_t> whole = readWholeFile(fixtures / name);
        for (size_t length = 0; length < whole.size(); ++length) {
            const std::span<const uint8_t> cut(whole.data(), length);
            try {
                const IndexedImage image = authoring::readIndexedImage(cut, name);
                EXPECT_EQ(image.pixels.size(), size_t{image.width} * image.height) << name << " cut at " << length;
            } catch (const InputError&) {
            }
        }
    }
}

TEST(DacPalette, TopSixBitsBothWaysAndCollapsesWarned) {
    const std::vector<Rgb8> palette{{0, 0, 0}, {255, 128, 3}, {252, 129, 0}, {255, 128, 3}, {4, 8, 12}};
    const authoring::DacConversion dac = authoring::toDac(palette, "p.png");
    EXPECT_EQ(dac.dac[3], 63);
    EXPECT_EQ(dac.dac[4], 32);
    EXPECT_EQ(dac.dac[5], 0);
    EXPECT_EQ(dac.dac[12], 1);
    EXPECT_EQ(dac.dac[14], 3);
    EXPECT_EQ(dac.dac[15], 0);  // past the image's palette: black
    // 1 and 2 differ in the file and meet in the DAC; 3 repeats 1 exactly, which is no loss.
    ASSERT_EQ(dac.warnings.size(), 1u);
    EXPECT_NE(dac.warnings[0].find("palette entries 1 (#FF8003) and 2 (#FC8100) become the same DAC colour"),
              std::string::npos);
    // Many such pairs give one warning, with the cause and the fix once.
    std::vector<Rgb8> near;
    for (unsigned i = 0; i < 80; ++i) near.push_back(Rgb8{uint8_t(i / 2 * 4 + i % 2), 0, 0});
    const authoring::DacConversion many = authoring::toDac(near, "p.png");
    ASSERT_EQ(many.warnings.size(), 1u);
    EXPECT_NE(many.warnings[0].find("p.png: warning: 40 pairs of palette entries become one DAC colour each: "
                                    "entries 0 (#000000) and 1 (#010000) become the same DAC colour (0, 0, 0); "),
              std::string::npos)
        << many.warnings[0];
    EXPECT_NE(many.warnings[0].find("; and 37 more: the DAC keeps 6 bits of each component"), std::string::npos);
    uint8_t all[768];
    for (unsigned i = 0; i < 768; ++i) all[i] = static_cast<uint8_t>(i % 64);
    const std::vector<Rgb8> wide = authoring::fromDac(all);
    const authoring::DacConversion back = authoring::toDac(wide, "x");
    EXPECT_TRUE(std::equal(back.dac.begin(), back.dac.end(), all));
}

TEST(DacPalette, FontSheetInOtherColoursNamesThePixel) {
    uint8_t dac[768] = {};
    dac[3 * 5] = 63;
    IndexedImage sheet{4, 2, {0, 0, 0, 0, 0, 5, 0, 7}, std::vector<Rgb8>(8)};
    sheet.palette[5] = Rgb8{255, 0, 0};
    EXPECT_NO_THROW(authoring::checkSheetColours(sheet, dac, "f.png"));
    sheet.palette[7] = Rgb8{0, 0, 255};
    try {
        authoring::checkSheetColours(sheet, dac, "f.png");
        ADD_FAILURE() << "accepted";
    } catch (const InputError& error) {
        EXPECT_STREQ(error.what(),
                     "f.png: pixel (3, 1) has colour 7 #0000FF, but the picture's colour 7 is #000000: "
                     "draw the font sheet with the picture's palette");
    }
}

}  // namespace
