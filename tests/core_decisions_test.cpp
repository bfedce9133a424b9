// The core's decisions as plain functions of what they read: the fade step, the tick of a
// cycling slot, the feed test, the band's clamped geometry, the path test of a band row,
// the split line of a slide and the place of a tile. No PC runs here; the whole-run tests
// cover what the operations then do with these answers.
#include <gtest/gtest.h>

#include <vector>

#include "palette/palette_cycling.h"
#include "scroller/scroller_frame.h"
#include "transitions/palette_fades.h"
#include "transitions/split_slides.h"
#include "transitions/tile_wipes.h"

namespace {

TEST(CoreDecisions, FadedComponent) {
    struct Case {
        Fade fade;
        uint8_t component, target, after;
    };
    const std::vector<Case> cases{
        {Fade::Out, 0, 40, 0},
        {Fade::Out, 1, 0, 0},
        {Fade::Out, 63, 63, 62},
        {Fade::In, 0, 0, 0},
        {Fade::In, 0, 63, 1},
        {Fade::In, 62, 63, 63},
        {Fade::In, 63, 63, 63},
        // Above its target a fade-in still steps up: it only stops on the target itself.
        {Fade::In, 5, 3, 6},
        {Fade::In, 255, 3, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fadedComponent(c.fade, c.component, c.target), c.after)
            << (c.fade == Fade::Out ? "out" : "in") << " from " + std::to_string(c.component) << " toward "
            << int{c.target};
}

TEST(CoreDecisions, TickSlot) {
    struct Case {
        uint16_t delay, countdown;
        bool rotates;
        uint16_t after;
    };
    const std::vector<Case> cases{
        {0, 0, true, 0},  {0, 7, true, 0}, {3, 0, true, 3},           {3, 3, false, 2},
        {3, 1, false, 0}, {1, 0, true, 1}, {0xFFFF, 0, true, 0xFFFF},
    };
    for (const Case& c : cases) {
        const SlotTick tick = tickSlot(c.delay, c.countdown);
        EXPECT_EQ(tick.rotates, c.rotates) << "delay " << c.delay << ", countdown " << c.countdown;
        EXPECT_EQ(tick.countdown, c.after) << "delay " << c.delay << ", countdown " << c.countdown;
    }
}

TEST(CoreDecisions, FeedsThisFrame) {
    struct Case {
        uint16_t speed;
        uint8_t feedCount;
        uint16_t glyphWidth;
        bool feeds;
    };
    const std::vector<Case> cases{
        {0, 0, 17, true},
        {2, 15, 17, false},
        {2, 16, 17, true},
        {2, 255, 17, true},
        // Width 0: the threshold wraps to 255. Above 255 only the low eight bits count.
        {1, 254, 0, false},
        {1, 255, 0, true},
        {2, 15, 256 + 17, false},
        {2, 16, 256 + 17, true},
        {1, 0, 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(feedsThisFrame(c.speed, c.feedCount, c.glyphWidth), c.feeds)
            << "speed " << c.speed << ", feedCount " << int{c.feedCount} << ", glyphWidth " << c.glyphWidth;
}

TEST(CoreDecisions, BandGeometry) {
    struct Case {
        const char* name;
        uint16_t glyphHeight, glyphWidth, pathWidth;
        uint16_t rows, visibleColumns, rowBytes, usedBytes;
        bool glyphsCanFit;
        uint16_t lastWholeGlyphOffset;
    };
    const std::vector<Case> cases{
        {"19 rows of 17-pixel glyphs on 327 columns", 19, 17, 327, 19, 327, 344, 6536, true, 64000 - (18 * 320 + 17)},
        {"no rows", 0, 17, 327, 0, 0, 0, 0, false, 0},
        {"taller than rowSteps", 60, 17, 327, 50, 327, 344, 17200, true, 64000 - (49 * 320 + 17)},
        {"longer than scrollBuffer: whole rows that fit", 19, 17, 2000, 15, 2000, 2017, 30255, true,
         64000 - (14 * 320 + 17)},
        {"path past ShowData's end", 1, 1, 9000, 1, 8001, 8002, 8002, true, 64000 - 1},
        {"one row longer than scrollBuffer", 2, 0xFFFF, 8001, 0, 0, 0, 0, false, 0},
        {"nothing wide", 19, 0, 0, 0, 0, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        const Band band = bandGeometry(c.glyphHeight, c.glyphWidth, c.pathWidth);
        EXPECT_EQ(band.rows, c.rows) << c.name;
        EXPECT_EQ(band.visibleColumns, c.visibleColumns) << c.name;
        EXPECT_EQ(band.rowBytes, c.rowBytes) << c.name;
        EXPECT_EQ(band.usedBytes, c.usedBytes) << c.name;
        EXPECT_LE(band.usedBytes, scrollBufferBytes) << c.name;
        EXPECT_EQ(band.glyphsCanFit, c.glyphsCanFit) << c.name;
        if (c.glyphsCanFit) {
            EXPECT_EQ(band.lastWholeGlyphOffset, c.lastWholeGlyphOffset) << c.name;
        }
    }
}

TEST(CoreDecisions, RowLiesOnScreen) {
    const uint16_t corners[] = {0, 319, 63680, 63999};
    const uint16_t wrapping[] = {65535, 100};
    EXPECT_TRUE(rowLiesOnScreen(corners, 4, 0));
    EXPECT_FALSE(rowLiesOnScreen(corners, 4, 1));
    EXPECT_TRUE(rowLiesOnScreen(corners, 3, 319));
    // The sum is taken in 16 bits: 65535 + 1 is offset 0, on the screen.
    EXPECT_TRUE(rowLiesOnScreen(wrapping, 2, 1));
    EXPECT_FALSE(rowLiesOnScreen(wrapping, 2, 0));
    EXPECT_TRUE(rowLiesOnScreen(wrapping, 0, 0));
}

TEST(CoreDecisions, SplitLineSteps) {
    struct Rise {
        uint16_t line, step, next;
    };
    for (const Rise& r : std::vector<Rise>{
             {400, 2, 398}, {2, 2, 0}, {3, 2, 1}, {1, 2, 0}, {400, 0, 0}, {400, 400, 0}, {400, 401, 0}, {401, 3, 398}})
        EXPECT_EQ(nextRisingSplitLine(r.line, r.step), r.next) << r.line << " by " << r.step;
    struct Fall {
        uint16_t step, used;
    };
    for (const Fall& f : std::vector<Fall>{{1, 1}, {200, 200}, {32767, 32767}, {0, 402}, {32768, 402}, {0xFFFF, 402}})
        EXPECT_EQ(fallingStep(f.step), f.used) << f.step;
}

TEST(CoreDecisions, TilePlaces) {
    struct Case {
        uint8_t code;
        bool namesATile;
        uint16_t offset;
    };
    const std::vector<Case> cases{
        {0x00, true, 0},  {0x01, true, 20}, {0x0F, true, 300}, {0x10, true, 6400}, {0x9F, true, 9 * 6400 + 300},
        {0xA0, false, 0}, {0xFF, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(namesATile(c.code), c.namesATile) << int{c.code};
        if (c.namesATile) {
            EXPECT_EQ(tileOffset(c.code), c.offset) << int{c.code};
        }
    }
}

}  // namespace
