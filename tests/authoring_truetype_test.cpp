// Font sheets drawn from a TrueType font: the glyphs FreeType draws, in the cells and
// palette entries the sheet promises.
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "authoring/project.h"
#include "authoring/starter_project.h"
#include "authoring/truetype_font.h"
#include "authoring_project_fixture.h"
#include "builtin/builtin_show.h"
#include "common/atomic_file.h"
#include "common/input_error.h"

namespace {

using authoring::FontStyle;
using authoring::RenderedFont;

// Debian's fonts-dejavu-core.
const char* const dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Mask {
    unsigned width = 0, height = 0;
    std::vector<bool> ink;
    bool operator==(const Mask&) const = default;
};

// The inked pixels within their bounding box.
template <typename Inked>
Mask cropped(unsigned width, unsigned height, Inked inked) {
    unsigned left = width, top = height, right = 0, bottom = 0;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            if (inked(x, y)) {
                left = std::min(left, x), top = std::min(top, y);
                right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
            }
    Mask mask;
    if (right == 0) return mask;
    mask.width = right - left, mask.height = bottom - top;
    for (unsigned y = top; y < bottom; ++y)
        for (unsigned x = left; x < right; ++x) mask.ink.push_back(inked(x, y));
    return mask;
}

Mask freeTypeMask(char32_t c, unsigned size) {
    FT_Library library;
    FT_Face face;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Face(library, dejaVu, 0, &face), 0);
    FT_Set_Pixel_Sizes(face, 0, size);
    EXPECT_EQ(FT_Load_Char(face, c, FT_LOAD_RENDER), 0);
    const FT_Bitmap& b = face->glyph->bitmap;
    const Mask mask =
        cropped(b.width, b.rows, [&](unsigned x, unsigned y) { return b.buffer[y * b.pitch + x] >= 128; });
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return mask;
}

const uint8_t& cellPixel(const RenderedFont& font, uint8_t b, unsigned x, unsigned y) {
    return font.sheet.pixels[font.offsets[b] + y * 320 + x];
}

TEST(TrueType, OneBitGlyphsAreFreeTypesOwn) {
    FontStyle style;
    style.size = 18;
    style.glyphWidth = 16;  // wide enough for the % whole
    style.levels = 1;
    style.first = 4;
    const RenderedFont font = authoring::renderFont(readWholeFile(dejaVu), "DejaVuSans.ttf", style);
    EXPECT_EQ(authoring::entryRanges(font.entries), "4-5");
    for (char32_t c : {U'A', U'g', U'%', U'é'}) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        const uint8_t b = c == U'é' ? 0x82 : static_cast<uint8_t>(c);
        const Mask sheet = cropped(font.glyphWidth, font.glyphHeight, [&](unsigned x, unsigned y) {
            const uint8_t p = cellPixel(font, b, x, y);
            EXPECT_TRUE(p == 4 || p == 5) << int(p);
            return p == 5;
        });
        EXPECT_GT(sheet.ink.size(), 0u);
        EXPECT_EQ(sheet, freeTypeMask(c, 18));
    }
    // The descender of g reaches below the foot of A: one baseline for all.
    auto lowestInk = [&](uint8_t b) {
        unsigned lowest = 0;
        for (unsigned y = 0; y < font.glyphHeight; ++y)
            for (unsigned x = 0; x < font.glyphWidth; ++x)
                if (cellPixel(font, b, x, y) == 5) lowest = y;
        return lowest;
    };
    EXPECT_GT(lowestInk('g'), lowestInk('A') + 2);
    EXPECT_EQ(font.offsets[0x01], font.offsets[' ']);  // no glyph: the space
    EXPECT_NE(font.offsets['A'], font.offsets['B']);
}

// A proportional font's cells are as wide as its median letter, so the text keeps its
// rhythm, rounded up to a multiple of the speed so that the scroller feeds them exactly.
TEST(TrueType, DefaultCellIsTheMedianAdvanceAtTheSpeedsMultiple) {
    const std::vector<uint8_t> bytes = readWholeFile(dejaVu);
    FontStyle style;
    style.size = 18;
    const RenderedFont atTwo = authoring::renderFont(bytes, "DejaVuSans.ttf", style);
    // DejaVu Sans at 18 pixels: a median advance of 11 among the printable ASCII.
    EXPECT_EQ(atTwo.glyphWidth, 12u);
    style.speed = 3;
    EXPECT_EQ(authoring::renderFont(bytes, "DejaVuSans.ttf", style).glyphWidth, 12u);
    style.speed = 5;
    EXPECT_EQ(authoring::renderFont(bytes, "DejaVuSans.ttf", style).glyphWidth, 15u);
    style.outline = authoring::Rgb8{};
    style.speed = 4;
    EXPECT_EQ(authoring::renderFont(bytes, "DejaVuSans.ttf", style).glyphWidth, 12u);
}

TEST(TrueType, GradientRampRunsDownAndOutlineRingsTheInk) {
    FontStyle style;
    style.size = 20;
    style.levels = 4;
    style.first = 10;
    style.ink = {255, 0, 0};
    style.gradient = authoring::Rgb8{0, 0, 255};
    style.outline = authoring::Rgb8{255, 255, 0};
    const RenderedFont font = authoring::renderFont(readWholeFile(dejaVu), "DejaVuSans.ttf", style);
    EXPECT_EQ(authoring::entryRanges(font.entries), "10-15");
    EXPECT_EQ(font.sheet.palette[11], (authoring::Rgb8{255, 0, 0}));
    EXPECT_EQ(font.sheet.palette[14], (authoring::Rgb8{0, 0, 255}));
    EXPECT_EQ(font.sheet.palette[15], (authoring::Rgb8{255, 255, 0}));
    // Down the middle of "I": outline, then the ramp entries in order, then outline.
    std::vector<uint8_t> column;
    for (unsigned y = 0; y < font.glyphHeight; ++y) {
        for (unsigned x = 0; x < font.glyphWidth; ++x)
            if (cellPixel(font, 'I', x, y) != 10 && cellPixel(font, 'I', x, y) != 15) {
                column.push_back(cellPixel(font, 'I', x, y));
                break;
            }
    }
    ASSERT_GE(column.size(), 8u);
    EXPECT_TRUE(std::is_sorted(column.begin(), column.end()));
    EXPECT_EQ(column.front(), 11);
    EXPECT_EQ(column.back(), 14);
    for (unsigned y = 0; y < font.glyphHeight; ++y)
        for (unsigned x = 0; x < font.glyphWidth; ++x) {
            const uint8_t p = cellPixel(font, 'I', x, y);
            if (p < 11 || p > 14) continue;
            // Every inked pixel's neighbours are ink or outline, never bare background.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = int(x) + dx, ny = int(y) + dy;
                    if (nx < 0 || ny < 0 || nx >= int(font.glyphWidth) || ny >= int(font.glyphHeight)) continue;
                    EXPECT_NE(cellPixel(font, 'I', nx, ny), 10) << x << "," << y;
                }
        }
}

TEST(TrueType, NoGlyphCoversTheBytesTheSheetSharesWithShowData) {
    // 2 x 4 cells of 160 x 50 fill the sheet; the last would hold the 11 bytes that are
    // ShowData's first, which must stay 0.
    FontStyle style;
    style.size = 40;
    style.glyphWidth = 160;
    style.glyphHeight = 50;
    style.first = 3;
    style.characters = U"ABCDEFG";
    const RenderedFont font = authoring::renderFont(readWholeFile(dejaVu), "DejaVuSans.ttf", style);
    for (size_t i = screenBytes - 11; i < screenBytes; ++i) EXPECT_EQ(font.sheet.pixels[i], 0) << i;
    EXPECT_EQ(font.sheet.pixels[screenBytes - 12], 3);
    EXPECT_EQ(font.offsets['G'], 150 * 320);
    style.characters = U"ABCDEFGH";
    try {
        authoring::renderFont(readWholeFile(dejaVu), "DejaVuSans.ttf", style);
        ADD_FAILURE() << "drawn";
    } catch (const InputError& error) {
        EXPECT_STREQ(error.what(), "DejaVuSans.ttf: 8 characters do not fit the sheet: 7 cells of 160 x 50 pixels");
    }
}

TEST(TrueType, ProjectClaimsTheWholeRampAndFaultsNameTheFile) {
    authoring::MemoryFiles files = fixture::smallProject(R"(
[picture]
file = "photo.jpg"
[font]
file = "font.ttf"
size = 16
levels = 6
[script]
file = "script.txt"
)",
                                                         "Hello {cycle 1 7 2}world {pop restore}");
    files.files["font.ttf"] = readWholeFile(dejaVu);
    files.files["photo.jpg"] = readWholeFile(std::string(RETRACE_SOURCE_DIR) + "/tests/fixtures/authoring/photo.jpg");
    const authoring::BuiltShow built = authoring::buildProject(files);
    ASSERT_GE(built.plan.claims.size(), 2u);
    EXPECT_EQ(built.plan.claims[0].what, "the font (proj/font.ttf)");
    EXPECT_EQ(authoring::entryRanges(built.plan.claims[0].entries), "0-6");
    EXPECT_EQ(authoring::entryRanges(built.plan.pictureEntries), "7-255");
    const ShowData& d = built.show.data();
    EXPECT_GE(d.glyphHeight, 16u);
    EXPECT_LE(d.glyphHeight, 20u);
    EXPECT_NE(d.glyphOffsets['H'], d.glyphOffsets['e']);

    struct Case {
        std::string keys;
        std::string message;
    };
    const Case cases[] = {
        {"size = 90", "proj/font.ttf: at size 90 a line is "},
        {"colour = \"red\"", "font.colour: \"red\" is no colour; write \"#RRGGBB\""},
        {"outline = \"#000000\"\nshadow = \"#000000\"", "give an outline or a shadow, not both"},
        {"first = 250\nlevels = 8", "the font's entries 250-258 run past colour 255"},
        {"characters = \"" + std::string(300, 'A') +
             "BCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789\"\n"
             "glyph_width = 40\nglyph_height = 40",
         "characters do not fit the sheet: 39 cells of 40 x 40 pixels"},
    };
    for (const Case& c : cases) {
        authoring::MemoryFiles broken = files;
        broken.put("show.toml", "[picture]\nfile = \"picture.png\"\n[font]\nfile = \"font.ttf\"\n" + c.keys +
                                    "\n[script]\nfile = \"script.txt\"\n");
        try {
            authoring::buildProject(broken);
            ADD_FAILURE() << "built: " << c.keys;
        } catch (const InputError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    files.files["font.ttf"].resize(100);
    EXPECT_THROW(authoring::buildProject(files), InputError);
}

// Over a photo the glyphs' ground, where show.toml gives it no colour, is a dark colour of
// the photo from around the path, not a black band across the picture.
TEST(TrueType, GroundOverAPhotoIsADarkColourOfThePhoto) {
    const std::string toml = "[picture]\nfile = \"photo.jpg\"\n[font]\nfile = \"font.ttf\"\nfirst = 3\n";
    auto groundOf = [](const std::string& keys) {
        authoring::MemoryFiles files = fixture::smallProject(
            keys + "[script]\nfile = \"script.txt\"\n[path]\npoints = [[0, 150], [319, 150]]\n", "Hello");
        files.files["font.ttf"] = readWholeFile(dejaVu);
        files.files["photo.jpg"] =
            readWholeFile(std::string(RETRACE_SOURCE_DIR) + "/tests/fixtures/authoring/photo.jpg");
        const authoring::BuiltShow built = authoring::buildProject(files);
        const uint8_t* c = built.show.picture().pictureDac + 3 * 3;
        return std::vector<unsigned>{c[0], c[1], c[2]};
    };
    const std::vector<unsigned> ground = groundOf(toml);
    EXPECT_NE(ground, (std::vector<unsigned>{0, 0, 0}));
    EXPECT_LE(ground[0] * 299 + ground[1] * 587 + ground[2] * 114, 63u * 1000 / 5);
    // The photo is orange around row 150: red leads.
    EXPECT_GT(ground[0], ground[2]);
    EXPECT_EQ(groundOf(toml + "background = \"#000000\"\n"), (std::vector<unsigned>{0, 0, 0}));
}

TEST(TrueType, StarterProjectPutsTheFontBesideAnIndexedPictureAndCyclesItsRamp) {
    const authoring::MemoryFiles example = builtin::builtinProject();
    const authoring::MemoryFiles files = authoring::starterProject(
        {".PNG", example.read("picture.png")}, authoring::AuthorFile{".ttf", readWholeFile(dejaVu)}, example);
    ASSERT_TRUE(files.files.count("picture.png") && files.files.count("font.ttf"));
    const authoring::BuiltShow built = authoring::buildProject(files);
    ASSERT_EQ(built.plan.claims.size(), 2u);
    const authoring::PaletteEntries font = built.plan.claims[0].entries, cycle = built.plan.claims[1].entries;
    EXPECT_EQ(font.count(), 10u);
    EXPECT_EQ(cycle.count(), 8u);
    EXPECT_EQ(cycle & font, cycle);  // the cycle runs over the font's gradient
    EXPECT_TRUE((font & built.plan.pictureEntries).none());
}

}  // namespace

namespace {

// A table of a TrueType file, found through its table directory; FreeType checks no sums.
uint8_t* fontTable(std::vector<uint8_t>& font, const char* tag) {
    const unsigned tables = font[4] << 8 | font[5];
    for (unsigned i = 0; i < tables; ++i) {
        const uint8_t* entry = &font[12 + 16 * i];
        if (std::equal(tag, tag + 4, entry))
            return &font[uint32_t{entry[8]} << 24 | entry[9] << 16 | entry[10] << 8 | entry[11]];
    }
    return nullptr;
}

void putBigEndian16(uint8_t* at, int value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

// Broken fonts are named by what is broken, in the units their readers use.
TEST(TrueType, BrokenMetricsAndGlyphsAreSaidAsTheyAre) {
    const std::vector<uint8_t> dejaVuBytes = readWholeFile(dejaVu);
    // The ascender below the descender, in every table FreeType takes them from.
    std::vector<uint8_t> upsideDown = dejaVuBytes;
    uint8_t* hhea = fontTable(upsideDown, "hhea");
    uint8_t* os2 = fontTable(upsideDown, "OS/2");
    ASSERT_TRUE(hhea && os2);
    putBigEndian16(hhea + 4, -300);
    putBigEndian16(hhea + 6, 200);
    putBigEndian16(os2 + 68, -300);
    putBigEndian16(os2 + 70, 200);
    putBigEndian16(os2 + 74, 0);
    putBigEndian16(os2 + 76, 0);
    // The outline of the letter A (glyph 36 in DejaVu Sans) claims five contours that its
    // data does not hold.
    std::vector<uint8_t> brokenA = dejaVuBytes;
    uint8_t* head = fontTable(brokenA, "head");
    uint8_t* loca = fontTable(brokenA, "loca");
    uint8_t* glyf = fontTable(brokenA, "glyf");
    ASSERT_TRUE(head && loca && glyf);
    ASSERT_EQ(head[51], 1) << "long offsets in loca";
    auto offset = [&](unsigned glyph) {
        const uint8_t* at = loca + 4 * glyph;
        return uint32_t{at[0]} << 24 | at[1] << 16 | at[2] << 8 | at[3];
    };
    putBigEndian16(glyf + offset(36), 5);
    std::fill(glyf + offset(36) + 10, glyf + offset(37), 0xFF);
    struct Case {
        const char* name;
        const std::vector<uint8_t>& font;
        std::u32string characters;
        const char* message;
    };
    const Case cases[] = {
        {"a line of negative height", upsideDown, U"",
         "font.ttf: at size 16 the font's ascender (-2) and descender (1) give a line -3 pixels high"},
        {"a glyph FreeType cannot load, in hexadecimal", brokenA, U" A",
         "font.ttf: FreeType cannot draw the character U+0041"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontStyle style;
        style.characters = c.characters;
        try {
            authoring::renderFont(c.font, "font.ttf", style);
            ADD_FAILURE() << "drawn";
        } catch (const InputError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

}  // namespace
