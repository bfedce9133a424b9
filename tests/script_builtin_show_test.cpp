// The built-in show's script: it holds every code, and each pass leaves as many cycles
// active as it found, so the slot table never fills however long the show runs.
#include <gtest/gtest.h>

#include <set>

#include "builtin/builtin_show.h"
#include "scroller_frames.h"

namespace {

TEST(ScriptBuiltinShow, UsesEveryCodeAndKeepsItsCyclesBalanced) {
    const showfile::ShowImage show = builtin::builtinShow();
    const uint8_t* script = show.data().scrollScript;
    std::set<uint8_t> codes;
    for (unsigned at = 0; script[at] != Restart; ++at) {
        ASSERT_LT(at, scriptBytes);
        if (script[at] < Restart) continue;
        codes.insert(script[at]);
        if (script[at] == CyclePush || script[at] == PaletteCopy) at += 3;
    }
    EXPECT_EQ(codes.size(), 6u) << "all but Restart before the Restart";

    // One pass of the built-in script lasts about 6500 frames; run past two restarts.
    const std::vector<fixture::FrameRecord> f = fixture::recordFrames(show, 14000);
    std::vector<uint16_t> slotsAtRestart;
    for (unsigned i = 1; i < f.size(); ++i) {
        const bool firstRead = f[i - 1].scriptPos == scriptStartPos;
        if (!firstRead && f[i].scriptPos < f[i - 1].scriptPos) slotsAtRestart.push_back(f[i - 1].cycleTop);
        ASSERT_TRUE(f[i].cycleTop == noCycle || f[i].cycleTop < cycleSlots) << "frame " << i;
    }
    ASSERT_GE(slotsAtRestart.size(), 2u);
    for (uint16_t slots : slotsAtRestart)
        EXPECT_EQ(slots, slotsAtRestart.front()) << "each pass leaves the slots as it found them";
}

}  // namespace
