// The scroller frame on the virtual PC: feed timing and glyph spacing, the whole-buffer
// shift with its carried-over bytes, the feed from the sheet and the draw along the path.
#include <gtest/gtest.h>

#include "scroller_frames.h"

namespace {

using fixture::bandByte;
using fixture::FrameRecord;
using fixture::recordFrames;
using fixture::setScript;

// A band of 3 rows and 17-column glyphs on a straight path at y 50, x 0 to 119. Glyph 'A'
// and glyph 'B' are coded: the pixel of parity p (A 0, B 1), row r, column c has colour
// 1 + c + 17 × (r + 3p), so a band pixel tells which glyph, row and column it came from.
constexpr unsigned codedRows = 3, codedPath = 120, pathY = 50;

uint8_t codedColour(unsigned parity, unsigned row, unsigned column) {
    return static_cast<uint8_t>(1 + column + 17 * (row + codedRows * parity));
}

showfile::ShowImage codedShow(uint16_t speed, const std::vector<uint8_t>& script) {
    showfile::ShowImage show = fixture::plainShow();
    ShowData& d = show.data();
    d.glyphWidth = 17;
    d.glyphHeight = codedRows;
    d.pathWidth = codedPath;
    for (unsigned c = 0; c < codedPath; ++c) d.pathColumns[c] = static_cast<uint16_t>(pathY * screenWidth + c);
    d.scrollSpeed = speed;
    for (unsigned parity = 0; parity < 2; ++parity) {
        const unsigned left = parity * 20;
        d.glyphOffsets['A' + parity] = static_cast<uint16_t>(left);
        for (unsigned r = 0; r < codedRows; ++r)
            for (unsigned c = 0; c < 17; ++c)
                show.fontSheet().pixels[r * screenWidth + left + c] = codedColour(parity, r, c);
    }
    setScript(show, script);
    return show;
}

std::vector<uint8_t> alternating(unsigned count) {
    std::vector<uint8_t> script;
    for (unsigned i = 0; i < count; ++i) script.push_back(i % 2 ? 'B' : 'A');
    script.push_back(Restart);
    return script;
}

struct Decoded {
    unsigned parity, row, column;
};
Decoded decode(uint8_t colour) {
    const unsigned v = colour - 1u;
    return {v / 17 / codedRows, v / 17 % codedRows, v % 17};
}

// The frames that fed, from the changes of scriptPos.
std::vector<unsigned> feedingFrames(const std::vector<FrameRecord>& f) {
    std::vector<unsigned> frames = {0};
    for (unsigned i = 1; i < f.size(); ++i)
        if (f[i].scriptPos != f[i - 1].scriptPos) frames.push_back(i);
    return frames;
}

TEST(ScrollerFrame, GlyphSpacingForGlyphWidth17) {
    struct Row {
        uint16_t speed;
        unsigned framesPerGlyph;
        unsigned spacing;
    };
    const Row table[] = {{1, 16, 16}, {2, 8, 16},  {3, 6, 18},  {4, 4, 16},  {5, 4, 20},  {6, 3, 18},
                         {7, 3, 21},  {8, 2, 16},  {9, 2, 18},  {10, 2, 20}, {11, 2, 22}, {12, 2, 24},
                         {13, 2, 26}, {14, 2, 28}, {15, 2, 30}, {16, 1, 16}, {17, 1, 17}, {18, 1, 18}};
    for (const Row& row : table) {
        SCOPED_TRACE("speed " + std::to_string(row.speed));
        const showfile::ShowImage show = codedShow(row.speed, alternating(200));
        const std::vector<FrameRecord> f = recordFrames(show, 200, {.keepScreens = true});

        const std::vector<unsigned> feeds = feedingFrames(f);
        for (unsigned i = 0; i < 8; ++i) ASSERT_EQ(feeds.at(i), i * row.framesPerGlyph) << "feed " << i;

        // The last record's screen: what the band shows along its path.
        const std::vector<uint8_t>& screen = f.back().screen;
        const auto pixel = [&](unsigned r, unsigned x) { return screen[(pathY + r) * screenWidth + x]; };
        unsigned start = 0;
        while (start < row.spacing &&
               !(pixel(0, start) != 0 && decode(pixel(0, start)).column == 0 && decode(pixel(0, start)).row == 0))
            ++start;
        ASSERT_LT(start, row.spacing) << "no glyph starts in the first spacing";
        const unsigned shown = std::min(row.spacing, 17u);
        unsigned carried = 0;
        for (unsigned r = 0; r < codedRows; ++r) {
            unsigned parity = decode(pixel(0, start)).parity;
            for (unsigned at = start; at < codedPath; at += row.spacing, parity ^= 1) {
                for (unsigned i = 0; i < row.spacing && at + i < codedPath; ++i) {
                    const uint8_t v = pixel(r, at + i);
                    if (i < shown) {
                        ASSERT_EQ(v, codedColour(parity, r, i)) << "row " << r << " x " << at + i;
                    } else if (v != 0) {
                        // The gap: bytes carried over from the row below, or, in the last row,
                        // repeats of the bytes at the end of the buffer.
                        const Decoded gap = decode(v);
                        ++carried;
                        if (r + 1 < codedRows)
                            ASSERT_GT(gap.row, r) << "gap row " << r << " x " << at + i;
                        else
                            ASSERT_EQ(gap.row, r) << "gap row " << r << " x " << at + i;
                    }
                }
            }
        }
        if (row.spacing > 17) {
            EXPECT_GT(carried, 0u) << "the gaps show carried-over bytes";
        }
    }
}

// Four rows of 10 + 5 bytes, each byte its own value; one frame feeds glyph 'A', then moves
// the whole used length by 3.
TEST(ScrollerFrame, TheShiftCarriesTheRowBelowIntoTheTail) {
    showfile::ShowImage show = fixture::patternedShow();
    ShowData& d = show.data();
    d.glyphHeight = 4;
    d.glyphWidth = 5;
    d.pathWidth = 10;
    d.scrollSpeed = 3;
    for (unsigned i = 0; i < 60; ++i) d.scrollBuffer[i] = static_cast<uint8_t>(100 + i);
    setScript(show, {'A', Restart});
    const std::vector<FrameRecord> f = recordFrames(show, 1);
    const auto stored = [](unsigned row, unsigned column) { return 100 + row * 15 + column; };
    const auto glyph = [&](unsigned row, unsigned x) {
        return show.fontSheet().pixels[d.glyphOffsets['A'] + row * screenWidth + x];
    };
    for (unsigned r = 0; r < 4; ++r) {
        for (unsigned c = 0; c < 7; ++c) EXPECT_EQ(bandByte(d, f[0].scrollBuffer, r, c), stored(r, c + 3)) << r << c;
        for (unsigned c = 7; c < 12; ++c) EXPECT_EQ(bandByte(d, f[0].scrollBuffer, r, c), glyph(r, c - 7)) << r << c;
        for (unsigned c = 12; c < 15; ++c) {
            const unsigned expected = r < 3 ? stored(r + 1, c - 12) : glyph(r, c - 10);
            EXPECT_EQ(bandByte(d, f[0].scrollBuffer, r, c), expected) << "row " << r << " column " << c;
        }
    }
    EXPECT_EQ(f[0].scrollBuffer[60], 0) << "nothing past the used length";
}

TEST(ScrollerFrame, TheFirstFrameOf327ColumnsOf17PixelGlyphs) {
    showfile::ShowImage show = fixture::patternedShow();
    ShowData& d = show.data();
    d.pathWidth = 327;
    for (unsigned i = 0; i < 344 * 19; ++i) d.scrollBuffer[i] = static_cast<uint8_t>(i * 13);
    setScript(show, {'Q', Restart});
    const std::vector<FrameRecord> f = recordFrames(show, 1);
    for (unsigned r = 0; r < 19; ++r) {
        for (unsigned x = 0; x < 2; ++x)
            EXPECT_EQ(bandByte(d, f[0].scrollBuffer, r, 325 + x),
                      show.fontSheet().pixels[d.glyphOffsets['Q'] + r * screenWidth + x]);
        for (unsigned c = 0; c < 325; ++c)
            ASSERT_EQ(bandByte(d, f[0].scrollBuffer, r, c), static_cast<uint8_t>((r * 344 + c + 2) * 13));
    }
}

TEST(ScrollerFrame, AFasterReadWithAGlyphMovesAtOnceAndSpacesFromTheNextGlyph) {
    const showfile::ShowImage show = codedShow(2, {'A', Faster, 'B', 'A', 'B', 'A', Restart});
    const std::vector<FrameRecord> f = recordFrames(show, 16);
    EXPECT_EQ(feedingFrames(f), (std::vector<unsigned>{0, 8, 14}));
    const ShowData& d = show.data();
    // The band column where the last glyph of that colour starts.
    const auto startOf = [&](const FrameRecord& r, uint8_t colour) {
        for (unsigned c = codedPath + 17; c-- > 0;)
            if (bandByte(d, r.scrollBuffer, 0, c) == colour) return c;
        return ~0u;
    };
    // Frame 8 moves by 3: 'A', fed at frame 0, has moved 8 × 2 + 3; 'B' stands 16 behind.
    EXPECT_EQ(startOf(f[8], codedColour(0, 0, 0)), codedPath - 19);
    EXPECT_EQ(startOf(f[8], codedColour(1, 0, 0)), codedPath - 3);
    // The glyph after 'B' follows at the new speed's spacing, 18.
    EXPECT_EQ(startOf(f[14], codedColour(1, 0, 0)), codedPath - 21);
    EXPECT_EQ(startOf(f[14], codedColour(0, 0, 0)), codedPath - 3);
}

TEST(ScrollerFrame, GlyphWidthOneFeedsEveryFrameWhateverTheSpeed) {
    for (const uint16_t speed : {0, 1, 5}) {
        showfile::ShowImage show = fixture::patternedShow();
        show.data().glyphWidth = 1;
        show.data().scrollSpeed = speed;
        setScript(show, alternating(100));
        const std::vector<FrameRecord> f = recordFrames(show, 10);
        for (unsigned i = 0; i < f.size(); ++i) ASSERT_EQ(f[i].scriptPos, i) << "speed " << speed;
    }
}

// The feed reads the sheet with a stride of 320 and nothing else: a rectangle that runs over
// the right edge goes on at the start of the next row; offset 0 is the top-left rectangle.
TEST(ScrollerFrame, TheFeedCopiesTheGlyphRectangleWithAStrideOf320) {
    for (const uint16_t offset : {uint16_t{318}, uint16_t{0}, uint16_t{5 * screenWidth + 7}}) {
        showfile::ShowImage show = fixture::patternedShow();
        ShowData& d = show.data();
        d.glyphWidth = 5;
        d.scrollSpeed = 0;
        d.glyphOffsets['A'] = offset;
        show.fontSheet().pixels[offset + screenWidth + 2] = 0;
        setScript(show, {'A', Restart});
        const std::vector<FrameRecord> f = recordFrames(show, 1);
        for (unsigned r = 0; r < d.glyphHeight; ++r)
            for (unsigned x = 0; x < 5; ++x)
                ASSERT_EQ(bandByte(d, f[0].scrollBuffer, r, d.pathWidth + x),
                          show.fontSheet().pixels[offset + r * screenWidth + x])
                    << "offset " << offset << " row " << r << " x " << x;
    }
}

// A band of 3 rows by 4 columns standing still (speed 0), stored with the bytes
// 10 + 10r + c, drawn once over the plain show's picture.
TEST(ScrollerFrame, TheDrawFollowsPathAndRowSteps) {
    struct Pixel {
        unsigned x, y;
        uint8_t colour;
    };
    struct Case {
        const char* name;
        std::vector<uint16_t> path;
        std::vector<uint16_t> steps;
        std::vector<Pixel> expected;
        bool zeroRow0 = false;
    };
    const auto at = [](unsigned x, unsigned y) { return static_cast<uint16_t>(y * screenWidth + x); };
    const auto grid = [](std::function<std::pair<unsigned, unsigned>(unsigned r, unsigned c)> place) {
        std::vector<Pixel> pixels;
        for (unsigned r = 0; r < 3; ++r)
            for (unsigned c = 0; c < 4; ++c) {
                const auto [x, y] = place(r, c);
                pixels.push_back({x, y, static_cast<uint8_t>(10 + 10 * r + c)});
            }
        return pixels;
    };
    const std::vector<uint16_t> straight = {at(10, 20), at(11, 20), at(12, 20), at(13, 20)};
    const std::vector<Case> cases = {
        {"upright below the path", straight, {0, 320, 320}, grid([](unsigned r, unsigned c) {
             return std::pair{10 + c, 20 + r};
         })},
        {"a first step of 320 x 5 moves the band 5 rows down",
         straight,
         {1600, 320, 320},
         grid([](unsigned r, unsigned c) {
             return std::pair{10 + c, 25 + r};
         })},
        {"steps of 319 slant the rows", straight, {0, 319, 319}, grid([](unsigned r, unsigned c) {
             return std::pair{10 + c - r, 20 + r};
         })},
        {"a step of 65216 draws the next row one line higher",
         straight,
         {0, 65216, 65216},
         grid([](unsigned r, unsigned c) {
             return std::pair{10 + c, 20 - r};
         })},
        {"a repeated position shows the higher column",
         {at(10, 20), at(10, 20), at(11, 20), at(11, 20)},
         {0, 320, 320},
         {{10, 20, 11}, {11, 20, 13}, {10, 21, 21}, {11, 21, 23}, {10, 22, 31}, {11, 22, 33}}},
        {"rows on one line show the later row",
         straight,
         {0, 0, 0},
         {{10, 20, 30}, {11, 20, 31}, {12, 20, 32}, {13, 20, 33}}},
        {"offsets wrap modulo 2^16", {65000, 65001, 65002, 65003}, {1000, 320, 320}, grid([](unsigned r, unsigned c) {
             return std::pair{144 + c, 1 + r};
         })},
        {"colour 0 covers the picture",
         straight,
         {0, 320, 320},
         [&] {
             auto pixels = grid([](unsigned r, unsigned c) { return std::pair{10 + c, 20 + r}; });
             for (unsigned c = 0; c < 4; ++c) pixels[c].colour = 0;
             return pixels;
         }(),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showfile::ShowImage show = fixture::patternedShow();
        ShowData& d = show.data();
        d.glyphHeight = 3;
        d.glyphWidth = 2;
        d.pathWidth = 4;
        d.scrollSpeed = 0;
        std::copy(c.path.begin(), c.path.end(), d.pathColumns);
        std::copy(c.steps.begin(), c.steps.end(), d.rowSteps);
        for (unsigned r = 0; r < 3; ++r)
            for (unsigned col = 0; col < 4; ++col)
                d.scrollBuffer[r * 6 + col] = c.zeroRow0 && r == 0 ? 0 : static_cast<uint8_t>(10 + 10 * r + col);
        setScript(show, alternating(10));
        const std::vector<FrameRecord> f = recordFrames(show, 2, {.keepScreens = true});
        std::vector<uint8_t> expected(show.picture().picturePixels, show.picture().picturePixels + screenBytes);
        for (const Pixel& p : c.expected) expected[p.y * screenWidth + p.x] = p.colour;
        for (unsigned i = 0; i < screenBytes; ++i)
            ASSERT_EQ(f[1].screen[i], expected[i]) << "x " << i % screenWidth << " y " << i / screenWidth;
    }
}

// After its first frame the scroller stores only the band pixels that changed; the screen
// must still be what a whole draw leaves, frame after frame: where positions repeat, where
// one column's lower row falls on the next column, where a row lies on the row above, at
// speeds rising past a row's length and falling back to a standstill.
TEST(ScrollerFrame, EachFrameLeavesTheScreenAsAWholeDrawWould) {
    constexpr unsigned rows = 4, path = 30;
    const std::vector<uint16_t> steps = {0, 320, 320, 0};
    showfile::ShowImage show = codedShow(2, {});
    ShowData& d = show.data();
    d.glyphHeight = rows;
    d.pathWidth = path;
    for (unsigned c = 0; c < path; ++c) d.pathColumns[c] = static_cast<uint16_t>((60 + c % 3) * screenWidth + 100 + c);
    d.pathColumns[6] = d.pathColumns[5];
    d.pathColumns[12] = static_cast<uint16_t>(d.pathColumns[11] + screenWidth);
    std::copy(steps.begin(), steps.end(), d.rowSteps);
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < 17; ++c)
            show.fontSheet().pixels[(r + 3) * screenWidth + c] = static_cast<uint8_t>(100 + r * 17 + c);
    std::vector<uint8_t> script;
    for (unsigned glyph = 0; glyph < 60; ++glyph) {
        script.push_back(glyph % 2 ? 'B' : 'A');
        if (glyph < 25) script.insert(script.end(), 2, Faster);  // up to 52, past the 47 bytes of a row
        if (glyph >= 30 && glyph < 56) script.insert(script.end(), 2, Slower);
    }
    script.push_back(Restart);
    setScript(show, script);
    const std::vector<FrameRecord> f = recordFrames(show, 300, {.keepScreens = true});
    const unsigned rowBytes = path + 17;
    unsigned fastest = 0, standing = 0;
    for (size_t frame = 0; frame + 1 < f.size(); ++frame) {
        fastest = std::max<unsigned>(fastest, f[frame].scrollSpeed);
        standing += f[frame].scrollSpeed == 0;
        std::vector<uint8_t> expected = f[frame].screen;
        uint16_t origin = 0;
        for (unsigned r = 0; r < rows; ++r) {
            origin = static_cast<uint16_t>(origin + steps[r]);
            for (unsigned c = 0; c < path; ++c)
                expected[static_cast<uint16_t>(d.pathColumns[c] + origin)] = f[frame].scrollBuffer[r * rowBytes + c];
        }
        ASSERT_EQ(f[frame + 1].screen, expected) << "frame " << frame << " at speed " << f[frame].scrollSpeed;
    }
    EXPECT_GT(fastest, rowBytes);
    EXPECT_GT(standing, 0u);
}

}  // namespace
