// The built-in show's script: it holds every code, and its cycles are balanced within a
// pass, so the slot table never fills however long the show runs.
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

    const std::vector<fixture::FrameRecord> f = fixture::recordFrames(show, 4000);
    unsigned restarts = 0;
    for (unsigned i = 1; i < f.size(); ++i) {
        if (f[i].scriptPos < f[i - 1].scriptPos) {
            ++restarts;
            EXPECT_EQ(f[i - 1].cycleTop, noCycle) << "a pass ends with no slot active, frame " << i;
        }
        ASSERT_TRUE(f[i].cycleTop == noCycle || f[i].cycleTop <= 1) << "frame " << i;
    }
    EXPECT_GE(restarts, 1u);
}

}  // namespace
