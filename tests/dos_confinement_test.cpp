// Shows that break the rules a valid show obeys: what the player then does is its own
// choice, but on the runner the DOS build may still write only the working fields of
// ShowData, video memory, vector 9 and its own variables and stacks, and it must do the
// same as the host build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "dos_fixture.h"
#include "show/effect_table.h"

namespace {

using fixture::escKeystroke;

struct BrokenShow {
    const char* name;
    std::function<void(showfile::ShowImage&)> breakIt;
};

void fillWords(uint16_t* words, size_t count, uint16_t value) {
    for (size_t i = 0; i < count; ++i) std::memcpy(reinterpret_cast<uint8_t*>(words) + 2 * i, &value, 2);
}

const std::vector<BrokenShow>& brokenShows() {
    static const std::vector<BrokenShow> shows{
        {"glyphHeight 0", [](auto& s) { s.data().glyphHeight = 0; }},
        {"glyphHeight 51", [](auto& s) { s.data().glyphHeight = 51; }},
        {"glyphHeight 0xFFFF", [](auto& s) { s.data().glyphHeight = 0xFFFF; }},
        {"glyphWidth 0", [](auto& s) { s.data().glyphWidth = 0; }},
        {"glyphWidth 0xFFFF", [](auto& s) { s.data().glyphWidth = 0xFFFF; }},
        {"pathWidth 0", [](auto& s) { s.data().pathWidth = 0; }},
        {"pathWidth past the window", [](auto& s) { s.data().pathWidth = 0xFFFF; }},
        {"band larger than scrollBuffer",
         [](auto& s) {
             s.data().pathWidth = 8000;
             s.data().glyphHeight = 50;
         }},
        {"glyphs outside FontSheet", [](auto& s) { fillWords(&s.data().glyphOffsets[0], 256, 0xFFFF); }},
        {"path outside the screen", [](auto& s) { fillWords(&s.data().pathColumns[0], screenWidth, 0xFFF0); }},
        {"row steps outside the screen", [](auto& s) { fillWords(&s.data().rowSteps[0], rowStepCount, 0xF000); }},
        {"script without Restart", [](auto& s) { std::memset(s.data().scrollScript, 'A', scriptBytes); }},
        {"Restart first", [](auto& s) { fixture::setScript(s, {Restart}); }},
        {"speed 0xFFFF", [](auto& s) { s.data().scrollSpeed = 0xFFFF; }},
        {"Slower at speed 0",
         [](auto& s) {
             fixture::setScript(s, {Slower, Slower, Slower, 'A', Restart});
         }},
        {"21 cycles pushed",
         [](auto& s) {
             std::vector<uint8_t> script;
             for (int i = 0; i < 21; ++i) script.insert(script.end(), {CyclePush, 1, 9, 0});
             script.insert(script.end(), {'A', Restart});
             fixture::setScript(s, script);
         }},
        {"pop with no cycle",
         [](auto& s) {
             fixture::setScript(s, {CyclePopRestore, CyclePop, 'A', Restart});
         }},
        {"cycle range backwards",
         [](auto& s) {
             fixture::setScript(s, {CyclePush, 200, 10, 0, 'A', Restart});
         }},
        {"cycle range up to 255",
         [](auto& s) {
             fixture::setScript(s, {CyclePush, 0, 255, 0, 'A', Restart});
         }},
        {"copy past colour 255",
         [](auto& s) {
             fixture::setScript(s, {PaletteCopy, 0, 200, 250, 'A', Restart});
         }},
        {"copy backwards",
         [](auto& s) {
             fixture::setScript(s, {PaletteCopy, 100, 10, 0, 'A', Restart});
         }},
        {"cycleTop and scriptPos not at their start values",
         [](auto& s) {
             s.data().cycleTop = 0x1234;
             s.data().scriptPos = 0x4321;
         }},
        {"fade step counters at 0",
         [](auto& s) {
             s.data().fadeOutSteps = 0;
             s.data().fadeInSteps = 0;
         }},
        {"tile codes outside the grid",
         [](auto& s) {
             std::memset(s.data().openTileOrder, 0xFF, tileCount);
             std::memset(s.data().closeTileOrder, 0xAF, tileCount);
         }},
        {"slide steps 0",
         [](auto& s) {
             s.data().slideInStep = 0;
             s.data().slideOutStep = 0;
         }},
        {"slide steps that do not divide 400",
         [](auto& s) {
             s.data().slideInStep = 3;
             s.data().slideOutStep = 0x8000;
         }},
        {"end screen length 0xFFFF", [](auto& s) { s.data().endScreenLength = 0xFFFF; }},
        {"exit message without a dollar", [](auto& s) { std::memset(s.data().exitMessage, 'x', 50); }},
    };
    return shows;
}

struct Effects {
    uint8_t pre, open, close;
};

class DosConfinement : public testing::TestWithParam<Effects> {};

// Row i of each table together, the shorter tables' rows taken again from their first, so
// that every effect meets every broken show.
std::vector<Effects> everyEffectOnce() {
    const EffectLabels pre = preEffectLabels, open = openEffectLabels, close = closeEffectLabels;
    std::vector<Effects> runs;
    for (unsigned i = 0; i < std::max({pre.count, open.count, close.count}); ++i)
        runs.push_back(
            {pre.rows[i % pre.count].code, open.rows[i % open.count].code, close.rows[i % close.count].code});
    return runs;
}

INSTANTIATE_TEST_SUITE_P(Effects, DosConfinement, testing::ValuesIn(everyEffectOnce()),
                         [](const testing::TestParamInfo<Effects>& info) {
                             return "effects" + std::to_string(info.param.pre) + std::to_string(info.param.open) +
                                    std::to_string(info.param.close);
                         });

TEST_P(DosConfinement, BrokenShowsWriteOnlyWhereAllowed) {
    if (!runner::available()) GTEST_SKIP() << "no x86 emulator in this build";
    const Effects e = GetParam();
    for (const BrokenShow& broken : brokenShows()) {
        showfile::ShowImage show = fixture::plainShow();
        show.data().preEffect = e.pre;
        show.data().openEffect = e.open;
        show.data().closeEffect = e.close;
        broken.breakIt(show);
        fixture::RunOptions options;
        options.keystrokesAt = {{30, escKeystroke}};
        options.maxRetraces = 1500;
        const std::string name = std::string(broken.name) + ", effects " + std::to_string(e.pre) +
                                 std::to_string(e.open) + std::to_string(e.close);
        fixture::expectSameRun(show, options, name);
    }
}

}  // namespace
