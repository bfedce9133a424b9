// Palette cycling and copy, driven by scripts on the virtual PC: what the DAC shows frame by
// frame and what cyclePalette and the slot table hold.
#include <gtest/gtest.h>

#include "scroller_frames.h"

namespace {

using fixture::FrameRecord;
using fixture::patternedShow;
using fixture::recordFrames;
using fixture::rotated;
using fixture::setScript;
using Colours = std::array<uint8_t, paletteBytes>;

// The codes, then glyph bytes enough that the script does not restart within a test.
std::vector<uint8_t> withText(std::vector<uint8_t> codes) {
    codes.insert(codes.end(), 60, 'A');
    codes.push_back(Restart);
    return codes;
}

Colours pictureColours(const showfile::ShowImage& show) {
    Colours colours;
    std::copy(show.picture().pictureDac, show.picture().pictureDac + paletteBytes, colours.begin());
    return colours;
}

void copyColours(Colours& to, unsigned at, const Colours& from, unsigned first, unsigned count) {
    std::copy(from.begin() + first * 3, from.begin() + (first + count) * 3, to.begin() + at * 3);
}

// Record f holds the DAC as frame f - 1 left it: the range pushed in frame 0 shows its k-th
// rotation from the record k + 1 on.
TEST(PaletteCycling, RotationsFollowTheDelay) {
    struct Case {
        uint8_t delay;
        std::vector<unsigned> stepsShown;  // at records 1, 2, ...
    };
    for (const Case& c : {Case{0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
                          Case{3, {0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4}}, Case{1, {0, 1, 1, 2, 2, 3}}}) {
        showfile::ShowImage show = patternedShow();
        setScript(show, withText({CyclePush, 16, 32, c.delay}));
        const std::vector<FrameRecord> f = recordFrames(show, 20);
        EXPECT_EQ(f[0].dac, pictureColours(show)) << "a push shows nothing by itself";
        for (unsigned r = 1; r <= c.stepsShown.size(); ++r)
            ASSERT_EQ(f[r].dac, rotated(show.picture().pictureDac, 16, 16, c.stepsShown[r - 1]))
                << "delay " << int(c.delay) << " record " << r;
    }
}

TEST(PaletteCycling, TheRangeComesBackAfterSixteenRotations) {
    showfile::ShowImage show = patternedShow();
    setScript(show, withText({CyclePush, 16, 32, 0}));
    const std::vector<FrameRecord> f = recordFrames(show, 20);
    EXPECT_NE(f[16].dac, pictureColours(show));
    EXPECT_EQ(f[17].dac, pictureColours(show));
}

// Every active range is sent every frame: a colour changed behind the player's back between
// two frames is back at its cycled value after the next upload; without a slot it stays.
TEST(PaletteCycling, UploadsSendEveryActiveRangeEveryFrame) {
    for (const bool withSlot : {true, false}) {
        showfile::ShowImage show = patternedShow();
        setScript(show, withText(withSlot ? std::vector<uint8_t>{CyclePush, 17, 18, 0} : std::vector<uint8_t>{}));
        fixture::FrameOptions options;
        options.onFrame = [](pc::VirtualPc& pc, size_t) {
            pc.vga().dac.entries[17 * 3] = 0x3F ^ pc.vga().dac.entries[17 * 3];
        };
        const std::vector<FrameRecord> f = recordFrames(show, 12, options);
        const uint8_t red = show.picture().pictureDac[17 * 3];
        for (unsigned r = 1; r < f.size(); ++r) {
            // Undo the poke of the record before, if nothing sent colour 17 since.
            const uint8_t expected = withSlot ? red : (r % 2 ? 0x3F ^ red : red);
            ASSERT_EQ(f[r].dac[17 * 3], expected) << (withSlot ? "one-colour slot" : "no slot") << " record " << r;
            ASSERT_EQ(f[r].cyclePalette[17 * 3], red) << "a one-colour range rotates onto itself";
        }
    }
}

// Cases checked on the records of a short run; `picture` is the picture's palette.
struct Case {
    const char* name;
    std::vector<uint8_t> script;
    std::function<void(const Colours& picture, const std::vector<FrameRecord>&)> check;
};

void checkCases(const std::vector<Case>& cases, size_t frames) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showfile::ShowImage show = patternedShow();
        setScript(show, c.script);
        c.check(pictureColours(show), recordFrames(show, frames));
    }
}

TEST(PaletteCycling, EdgeCases) {
    const std::vector<Case> cases = {
        {"end 255 rotates colours up to 254 and leaves 255", withText({CyclePush, 250, 255, 0}),
         [](const Colours& picture, const std::vector<FrameRecord>& f) {
             EXPECT_EQ(f[2].dac, rotated(picture.data(), 250, 5, 1));
             EXPECT_EQ(f[6].dac, rotated(picture.data(), 250, 5, 5));
         }},
        {"two slots over one range move it by two colours a frame",
         withText({CyclePush, 16, 32, 0, CyclePush, 16, 32, 0}),
         [](const Colours& picture, const std::vector<FrameRecord>& f) {
             EXPECT_EQ(f[2].dac, rotated(picture.data(), 16, 16, 2));
             EXPECT_EQ(f[3].dac, rotated(picture.data(), 16, 16, 4));
         }},
        {"a pop with restore of the upper of two overlapping slots",
         [] {
             std::vector<uint8_t> s = {CyclePush, 16, 32, 0, CyclePush, 24, 40, 0, 'A', CyclePopRestore};
             return withText(s);
         }(),
         [](const Colours& picture, const std::vector<FrameRecord>& f) {
             // Frame 8 pops: its whole range, colours 24-39, takes the picture's colours at once.
             for (unsigned i = 24 * 3; i < 40 * 3; ++i) {
                 ASSERT_EQ(f[8].dac[i], picture[i]) << i;
                 ASSERT_EQ(f[8].cyclePalette[i], picture[i]) << i;
             }
             EXPECT_NE(f[7].dac, f[8].dac);
             EXPECT_EQ(f[8].cycleTop, 0);
             // The lower slot goes on from those colours.
             EXPECT_EQ(f[9].cyclePalette, rotated(f[8].cyclePalette.data(), 16, 16, 1));
             for (unsigned i = 16 * 3; i < 32 * 3; ++i) ASSERT_EQ(f[10].dac[i], f[9].cyclePalette[i]) << i;
             for (unsigned i = 32 * 3; i < 40 * 3; ++i) ASSERT_EQ(f[10].dac[i], picture[i]) << i;
         }},
        {"a pop without restore freezes the range as last uploaded", withText({CyclePush, 16, 32, 0, 'A', CyclePop}),
         [](const Colours& picture, const std::vector<FrameRecord>& f) {
             for (unsigned r = 8; r < f.size(); ++r) ASSERT_EQ(f[r].dac, rotated(picture.data(), 16, 16, 7)) << r;
             EXPECT_EQ(f[8].cyclePalette, rotated(picture.data(), 16, 16, 8)) << "one rotation further";
         }},
        {"a copy takes the picture's colours and shows them at once", withText({PaletteCopy, 10, 20, 15}),
         [](const Colours& picture, const std::vector<FrameRecord>& f) {
             Colours expected = picture;
             copyColours(expected, 15, picture, 10, 10);
             EXPECT_EQ(f[0].dac, expected) << "before the first frame's retrace wait is over";
             EXPECT_EQ(f[0].cyclePalette, expected);
             EXPECT_EQ(f[5].dac, expected);
         }},
        {"a copy of colours onto themselves undoes copies and rotations",
         withText({CyclePush, 16, 32, 0, PaletteCopy, 40, 48, 20, 'A', CyclePop, PaletteCopy, 16, 32, 16}),
         [](const Colours& picture, const std::vector<FrameRecord>& f) {
             EXPECT_NE(f[7].dac, picture);
             EXPECT_EQ(f[8].dac, picture);
             EXPECT_EQ(f[8].cyclePalette, picture);
         }},
        {"a copy ending at colour 256 writes up to colour 255 and no further", withText({PaletteCopy, 0, 6, 250}),
         [](const Colours& picture, const std::vector<FrameRecord>& f) {
             Colours expected = picture;
             copyColours(expected, 250, picture, 0, 6);
             EXPECT_EQ(f[0].dac, expected);
         }},
        {"a push and a pop with restore in one frame",
         withText({CyclePush, 16, 32, 0, PaletteCopy, 0, 8, 40, 'A', CyclePush, 40, 48, 0, CyclePopRestore}),
         [](const Colours& picture, const std::vector<FrameRecord>& f) {
             EXPECT_EQ(f[7].cycleTop, 0);
             EXPECT_EQ(f[8].cycleTop, 0);
             for (unsigned i = 40 * 3; i < 48 * 3; ++i) {
                 ASSERT_NE(f[7].dac[i], picture[i]) << "the copy stood there";
                 ASSERT_EQ(f[8].dac[i], picture[i]) << i;
             }
             EXPECT_EQ(f[9].cyclePalette, rotated(f[8].cyclePalette.data(), 16, 16, 1)) << "the older slot goes on";
         }},
    };
    checkCases(cases, 14);
}

// Arguments and stored tables outside the limits: the defined behaviour of each.
TEST(PaletteCycling, OperationsOutsideTheLimits) {
    {
        SCOPED_TRACE("pushes beyond 20 slots are ignored; the next pop stops the 20th");
        std::vector<uint8_t> script;
        for (uint8_t k = 0; k < 22; ++k)
            script.insert(script.end(), {CyclePush, uint8_t(k * 10), uint8_t(k * 10 + 2), 0});
        script.insert(script.end(), {'A', CyclePop});
        showfile::ShowImage show = patternedShow();
        setScript(show, withText(script));
        const std::vector<FrameRecord> f = recordFrames(show, 10);
        EXPECT_EQ(f[0].cycleTop, 19);
        EXPECT_EQ(f[8].cycleTop, 18);
        fixture::RunOptions options;
        options.maxRetraces = 3;
        const fixture::Run run = fixture::runShow(show, options);
        EXPECT_EQ(uint16_t{run.data().cycleFirst[19]}, 190u);
        EXPECT_EQ(uint16_t{run.data().cycleLength[19]}, 6u);
    }
    const std::vector<Case> cases = {
        {"a pop of none does nothing", withText({CyclePopRestore, CyclePop, 'A', CyclePush, 16, 18, 0}),
         [](const Colours& picture, const std::vector<FrameRecord>& f) {
             EXPECT_EQ(f[0].cycleTop, noCycle);
             EXPECT_EQ(f[0].dac, picture);
             EXPECT_EQ(f[8].cycleTop, 0);
         }},
        {"a push with first >= end takes an empty slot that changes nothing",
         withText({CyclePush, 40, 30, 0, CyclePush, 50, 50, 0, 'A', CyclePopRestore}),
         [](const Colours& picture, const std::vector<FrameRecord>& f) {
             EXPECT_EQ(f[0].cycleTop, 1);
             EXPECT_EQ(f[8].cycleTop, 0);
             for (const FrameRecord& r : f) {
                 ASSERT_EQ(r.dac, picture);
                 ASSERT_EQ(r.cyclePalette, picture);
             }
         }},
        {"a copy with from >= until copies nothing", withText({PaletteCopy, 30, 30, 0, PaletteCopy, 50, 20, 0}),
         [](const Colours& picture, const std::vector<FrameRecord>& f) {
             EXPECT_EQ(f[0].dac, picture);
             EXPECT_EQ(f[0].cyclePalette, picture);
         }},
        {"a copy past colour 255 stops there", withText({PaletteCopy, 0, 10, 250}),
         [](const Colours& picture, const std::vector<FrameRecord>& f) {
             Colours expected = picture;
             copyColours(expected, 250, picture, 0, 6);
             EXPECT_EQ(f[0].dac, expected);
             EXPECT_EQ(f[0].cyclePalette, expected);
         }},
    };
    checkCases(cases, 10);
}

TEST(PaletteCycling, ABrokenStoredSlotTableIsMadeSafe) {
    {
        SCOPED_TRACE("a cycleTop beyond the table means no slot");
        showfile::ShowImage show = patternedShow();
        show.data().cycleTop = 700;
        for (unsigned s = 0; s < cycleSlots; ++s) show.data().cycleLength[s] = 60000;
        const std::vector<FrameRecord> f = recordFrames(show, 5);
        EXPECT_EQ(f[0].cycleTop, noCycle);
        EXPECT_EQ(f[4].cyclePalette, pictureColours(show));
    }
    {
        SCOPED_TRACE("a slot reaching beyond the palette is emptied, the others cycle");
        showfile::ShowImage show = patternedShow();
        ShowData& d = show.data();
        d.cycleTop = 1;
        d.cycleFirst[0] = 250;
        d.cycleStart[0] = 750;
        d.cycleLength[0] = 30;
        d.cycleFirst[1] = 16;
        d.cycleStart[1] = 48;
        d.cycleLength[1] = 48;
        const std::vector<FrameRecord> f = recordFrames(show, 5);
        EXPECT_EQ(f[0].cycleTop, 1);
        EXPECT_EQ(f[3].cyclePalette, rotated(show.picture().pictureDac, 16, 16, 3));
    }
}

}  // namespace
