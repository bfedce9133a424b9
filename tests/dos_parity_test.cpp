// The DOS executable on the x86 runner against the host build: for every show here both
// must give the same images at the same retraces, the same end, text screen, DOS output and
// exit code, and the DOS build must write nowhere it may not.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "builtin/builtin_show.h"
#include "dos_fixture.h"
#include "show/effect_table.h"

namespace {

using fixture::escKeystroke;

struct ParityCase {
    const char* name;
    std::function<void(showfile::ShowImage&)> change;
    fixture::RunOptions options;
};

void expectParity(const std::vector<ParityCase>& cases) {
    if (!runner::available()) GTEST_SKIP() << "no x86 emulator in this build";
    for (const ParityCase& c : cases) {
        showfile::ShowImage show = fixture::plainShow();
        if (c.change) c.change(show);
        fixture::expectSameRun(show, c.options, c.name);
    }
}

fixture::RunOptions escAt(uint64_t retrace, uint64_t maxRetraces = 2000) {
    fixture::RunOptions options;
    options.keystrokesAt = {{retrace, escKeystroke}};
    options.maxRetraces = maxRetraces;
    return options;
}

TEST(DosParity, ShowSequence) {
    expectParity({
        {"plain show, Esc at retrace 10", nullptr, escAt(10)},
        {"stopped before any key", nullptr, escAt(5000, 40)},
        {"key typed ahead", nullptr, escAt(0)},
        {"no opening (code 0)", [](auto& s) { s.data().openEffect = 0; }, escAt(6)},
        {"no opening (the first code after the table's)",
         [](auto& s) { s.data().openEffect = EffectLabels(openEffectLabels).firstCodeAfter(); }, escAt(6)},
        {"no closing (code 0xFF)", [](auto& s) { s.data().closeEffect = 0xFF; }, escAt(6)},
        {"end screen of 3999 bytes",
         [](auto& s) {
             s.data().endScreenLength = 3999;
             for (unsigned i = 0; i < endScreenBytes; ++i) s.data().endScreen[i] = static_cast<uint8_t>(i * 7);
         },
         escAt(4)},
        {"end screen of 0 bytes", [](auto& s) { s.data().endScreenLength = 0; }, escAt(4)},
        {"end screen longer than the text screen", [](auto& s) { s.data().endScreenLength = 0xFFFF; }, escAt(4)},
        {"exit message of text", [](auto& s) { std::memcpy(s.data().exitMessage, "Thanks for watching.\r\n$", 23); },
         escAt(4)},
        {"exit message empty", [](auto& s) { s.data().exitMessage[0] = '$'; }, escAt(4)},
    });
}

TEST(DosParity, BuiltInShow) {
    if (!runner::available()) GTEST_SKIP() << "no x86 emulator in this build";
    fixture::expectSameRun(builtin::builtinShow(), escAt(300), "built-in show");
}

}  // namespace
