// Following a script through a pass: the speed, the cycle slots and what a pass leaves.
#include <gtest/gtest.h>

#include <algorithm>

#include "authoring/script_check.h"
#include "show/show_data.h"
#include "showfile/script_walk.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ScriptCheck, FindsTheFirstFaultOfAScript) {
    struct Case {
        const char* name;
        Bytes script;
        uint16_t startSpeed;
        long index;  // -1: no fault
        const char* message;
    };
    const Bytes pushes20 = [] {
        Bytes b;
        for (int i = 0; i < 20; ++i) b.insert(b.end(), {CyclePush, 1, 2, 0});
        return b;
    }();
    auto withTail = [](Bytes b, Bytes tail) {
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    Bytes pops20 = pushes20;
    for (int i = 0; i < 20; ++i) pops20.push_back(CyclePop);
    const std::vector<Case> cases{
        {"plain", {'A', Restart}, 2, -1, ""},
        {"parameter bytes are numbers", {CyclePush, 1, Restart, Slower, 'A', CyclePop, Restart}, 2, -1, ""},
        {"pause", {'A', Slower, Slower, ' ', ' ', Faster, Faster, Restart}, 2, -1, ""},
        {"twenty slots", withTail(pops20, {'A', Restart}), 2, -1, ""},
        {"no glyph", {Faster, Slower, Restart}, 2, 2, "no glyph before the first restart"},
        {"no restart", {'A', 'B'}, 2, 2, "no restart within"},
        {"parameters past the end", {'A', PaletteCopy, 1, 2}, 2, 1, "run past the script's end"},
        {"slower at 0", {'A', Slower, Slower, Slower, 'B', Restart}, 2, 3, "slower at speed 0"},
        {"speed drifts over a pass", {'A', Faster, Restart}, 2, 2, "ends at speed 3"},
        {"spacing past 255", {'A', Faster, 'B', Slower, Restart}, 255, 2, "more than the 255"},
        {"21st slot", withTail(pushes20, {CyclePush, 1, 2, 0, 'A'}), 2, 80, "a 21st colour cycle"},
        {"slots left at restart", {CyclePush, 1, 2, 0, 'A', Restart}, 2, 5, "leaves 1 colour cycle"},
        {"pop of none", {'A', CyclePopRestore, Restart}, 2, 1, "a pop while no colour cycle runs"},
        {"first not below end", {CyclePush, 5, 5, 0, 'A', CyclePop, Restart}, 2, 0, "cycle 5 5"},
        {"copy from not below until", {PaletteCopy, 5, 4, 0, 'A', Restart}, 2, 0, "copy 5 4"},
        {"copy past 255", {PaletteCopy, 0, 10, 247, 'A', Restart}, 2, 0, "runs past colour 255"},
        {"copy up to 255", {PaletteCopy, 0, 10, 246, 'A', Restart}, 2, -1, ""},
    };
    for (const Case& c : cases) {
        // A script with a Restart stands in a show's 4000 bytes; one without is judged as
        // it stands, so that its end is where it ends.
        Bytes script = c.script;
        if (std::find(script.begin(), script.end(), Restart) != script.end()) script.resize(scriptBytes, 0);
        authoring::ScriptSetting setting;
        setting.startSpeed = c.startSpeed;
        const auto fault = authoring::followScript(script, setting);
        if (c.index < 0) {
            EXPECT_FALSE(fault) << c.name << ": " << fault->message;
            continue;
        }
        ASSERT_TRUE(fault) << c.name;
        EXPECT_EQ(fault->index, static_cast<size_t>(c.index)) << c.name << ": " << fault->message;
        EXPECT_NE(fault->message.find(c.message), std::string::npos) << c.name << ": " << fault->message;
    }
}

TEST(ScriptWalk, APassEndsAtTheFirstRestartReadAsACode) {
    struct Case {
        Bytes script;
        size_t length;
    };
    const std::vector<Case> cases{
        {{'A', Restart, 'B', Restart}, 2},          {{CyclePush, Restart, 2, 3, 'A', Restart, 0}, 6},
        {{PaletteCopy, 1, 2, Restart, Restart}, 5}, {{'A', 'B'}, 2},
        {{'A', CyclePush, 1, Restart}, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(showfile::scriptPassLength(c.script), c.length) << testing::PrintToString(c.script);
}

TEST(ScriptCheck, SpeedRangeFollowsTheGlyphSpacing) {
    authoring::ScriptSetting setting;
    setting.glyphWidth = 17;
    setting.usedLength = 32000;
    EXPECT_EQ(authoring::speedFault(0, setting), "");
    EXPECT_EQ(authoring::speedFault(240, setting), "");  // G + s = 257
    EXPECT_EQ(authoring::speedFault(255, setting), "");  // one glyph a frame, 255 apart
    EXPECT_NE(authoring::speedFault(256, setting), "");
    setting.usedLength = 100;
    EXPECT_NE(authoring::speedFault(100, setting), "");
    EXPECT_EQ(authoring::speedFault(99, setting), "");
}

TEST(ScriptCheck, SpeedsThatDoNotDivideTheGlyphWidthAreWarnedWhereTheyStart) {
    authoring::ScriptSetting setting;
    setting.glyphWidth = 16;
    setting.startSpeed = 2;
    struct Case {
        Bytes script;
        uint16_t startSpeed;
        std::vector<size_t> at;
    };
    const Case cases[] = {
        {{'A', Faster, Faster, 'B', Slower, Slower, 'C', Restart}, 2, {}},        // 2, 4, 2
        {{'A', Faster, 'B', 'C', Faster, 'D', Slower, Slower, Restart}, 2, {2}},  // 3 once, at its first glyph
        {{'A', Slower, Slower, ' ', Faster, Faster, 'B', Restart}, 2, {}},        // a pause stops, then 2 again
        {{'A', Restart}, 3, {0}},                                                 // the start speed
        {{Faster, CyclePush, 1, 2, 0, 'A', Slower, CyclePop, Restart}, 2, {5}},   // codes are no glyphs
        {{'A', Restart, Faster, 'B'}, 2, {}},                                     // past the pass: never read
    };
    for (const Case& c : cases) {
        setting.startSpeed = c.startSpeed;
        std::vector<size_t> at;
        for (const authoring::ScriptFault& w : authoring::strayColumnSpeeds(c.script, setting)) at.push_back(w.index);
        EXPECT_EQ(at, c.at);
    }
    setting.startSpeed = 3;
    const std::vector<authoring::ScriptFault> three = authoring::strayColumnSpeeds(Bytes{'A', Restart}, setting);
    ASSERT_EQ(three.size(), 1u);
    EXPECT_EQ(three[0].message,
              "at speed 3 glyphs stand 15 columns apart though they are 16 wide, so each glyph loses its last "
              "columns; the speeds that divide 16 would not: 1, 2, 4, 8, 16");
    setting.startSpeed = 6;
    EXPECT_NE(authoring::strayColumnSpeeds(Bytes{'A', Restart}, setting)[0].message.find(
                  "glyphs stand 18 columns apart though they are 16 wide, so stray columns follow each glyph"),
              std::string::npos);
}

}  // namespace
