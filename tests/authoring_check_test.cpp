// retrace check's rules: a plain show passes, and a show that breaks one rule once gets
// exactly one finding, naming the field.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "authoring/show_check.h"
#include "show/effect_table.h"
#include "show_fixture.h"

namespace {

TEST(ShowCheck, PlainShowsAreClean) {
    EXPECT_TRUE(authoring::checkShow(showfile::blankShow()).empty());
    EXPECT_TRUE(authoring::checkShow(fixture::plainShow()).empty());
}

TEST(ShowCheck, EachBrokenRuleIsOneFinding) {
    struct Case {
        const char* where;
        std::function<void(showfile::ShowImage&)> breakRule;
        const char* why;
    };
    const std::vector<Case> cases{
        {"preEffect (0x891D)", [](auto& s) { s.data().preEffect = EffectLabels(preEffectLabels).firstCodeAfter(); },
         "must be 1 (PreNone) or 2 (PreFade)"},
        {"openEffect (0x891E)", [](auto& s) { s.data().openEffect = 0; }, "selects no effect"},
        {"closeEffect (0x891F)",
         [](auto& s) { s.data().closeEffect = EffectLabels(closeEffectLabels).firstCodeAfter(); },
         "selects no effect; it must be 1 (CloseNone), 2 (CloseFade), 3 (CloseTiles)"},
        {"glyphHeight (0x89EE)", [](auto& s) { s.data().glyphHeight = 51; }, "must be 1-50"},
        {"glyphHeight (0x89EE)", [](auto& s) { s.data().glyphHeight = 0; }, "must be 1-50"},
        {"glyphWidth (0x89F0)", [](auto& s) { s.data().glyphWidth = 256; }, "must be 1-255"},
        {"pathWidth (0xAB9C)", [](auto& s) { s.data().pathWidth = 0; }, "at least one column"},
        {"pathWidth (0xAB9C)",
         [](auto& s) {
             s.data().glyphHeight = 50;
             s.data().pathWidth = 700;
         },
         "do not fit the 32000 of scrollBuffer"},
        {"glyphOffsets[66] (0x8A76)", [](auto& s) { s.data().glyphOffsets[66] = 64000 - 17; },
         "runs past the end of the 320 x 200 font sheet"},
        {"pathColumns[7] (0xABAC), band row 13", [](auto& s) { s.data().pathColumns[7] = 60000; },
         "lies outside the 64000-byte screen"},
        {"pathColumns[0] (0xAB9E), band row 1", [](auto& s) { s.data().rowSteps[1] = 65216 - 90 * 320; },
         "outside the 64000-byte screen"},
        {"scrollScript (0x8BF6)", [](auto& s) { s.data().scrollScript[1] = 'B'; }, "no restart within"},
        {"scrollScript[0] (0x8BF6)", [](auto& s) { s.data().scrollScript[0] = Restart; }, "no glyph before"},
        {"scrollScript[1] (0x8BF7)", [](auto& s) { s.data().scrollScript[1] = CyclePop; },
         "a pop while no colour cycle"},
        {"endScreenLength (0x9B96)", [](auto& s) { s.data().endScreenLength = 4001; }, "more than the 4000"},
        {"exitMessage (0x87AB)", [](auto& s) { std::memset(s.data().exitMessage, 'x', 50); }, "no \"$\" within"},
        {"openTileOrder[159] (0x887C)", [](auto& s) { s.data().openTileOrder[159] = 0xA0; }, "names tile row 10"},
        {"closeTileOrder[3] (0x8880)", [](auto& s) { s.data().closeTileOrder[3] = 0xF3; }, "names tile row 15"},
        {"slideInStep (0x8920)", [](auto& s) { s.data().slideInStep = 3; }, "divide 400"},
        {"slideInStep (0x8920)", [](auto& s) { s.data().slideInStep = 0; }, "non-zero"},
        {"slideOutStep (0x8922)", [](auto& s) { s.data().slideOutStep = 32768; }, "1-32767"},
        {"scriptPos (0x002F)", [](auto& s) { s.data().scriptPos = 0; }, "must start at 0xFFFF"},
        {"cycleTop (0x8924)", [](auto& s) { s.data().cycleTop = 0; }, "must start at 0xFFFF"},
        {"fadeOutSteps (0x0634)", [](auto& s) { s.data().fadeOutSteps = 63; }, "must start at 64"},
        {"fadeInSteps (0x0635)", [](auto& s) { s.data().fadeInSteps = 0; }, "must start at 64"},
        {"scrollBuffer[5] (0x093F)", [](auto& s) { s.data().scrollBuffer[5] = 1; }, "must start all colour 0"},
        {"pictureDac entry 2 (PictureBlock 0x000C)", [](auto& s) { s.picture().pictureDac[6] = 64; }, "6 bits"},
    };
    for (const Case& c : cases) {
        showfile::ShowImage show = showfile::blankShow();
        c.breakRule(show);
        const std::vector<authoring::Finding> findings = authoring::checkShow(show);
        ASSERT_EQ(findings.size(), 1u) << c.where << (findings.empty() ? "" : ": first " + findings[0].where);
        EXPECT_EQ(findings[0].where, c.where);
        EXPECT_NE(findings[0].why.find(c.why), std::string::npos) << c.where << ": " << findings[0].why;
    }
}

TEST(ShowCheck, EveryBrokenRuleIsReported) {
    showfile::ShowImage show = showfile::blankShow();
    show.data().openEffect = 9;
    show.data().slideOutStep = 0;
    show.data().scrollScript[0] = Slower;
    show.data().scrollSpeed = 0;
    show.data().scrollBuffer[0] = 3;
    EXPECT_EQ(authoring::checkShow(show).size(), 4u);
}

TEST(ShowCheck, TheCommandExitsOneOnABrokenShowAndZeroOnAClean) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("retrace-check-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    showfile::ShowImage show = showfile::blankShow();
    showfile::writeShowFile(folder / "clean.exe", show);
    show.data().closeEffect = 0;
    showfile::writeShowFile(folder / "broken.exe", show);
    const std::string retrace = RETRACE_BINARY;
    EXPECT_EQ(std::system((retrace + " check " + (folder / "clean.exe").string() + " >/dev/null").c_str()), 0);
    EXPECT_EQ(
        WEXITSTATUS(std::system((retrace + " check " + (folder / "broken.exe").string() + " >/dev/null").c_str())), 1);
    std::filesystem::remove_all(folder);
}

}  // namespace
