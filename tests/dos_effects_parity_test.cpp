// Parity of the DOS build with the host build for every effect, the scroller under every
// script code and the palette cycling: the same images at the same retraces, the same end.
#include <gtest/gtest.h>

#include <functional>

#include "dos_fixture.h"
#include "show/effect_table.h"

namespace {

using fixture::escKeystroke;

struct ShowCase {
    std::string name;
    std::function<void(showfile::ShowImage&)> change;
    uint64_t escAt = 300;
};

void expectParity(const std::vector<ShowCase>& cases) {
    if (!runner::available()) GTEST_SKIP() << "no x86 emulator in this build";
    for (const ShowCase& c : cases) {
        showfile::ShowImage show = fixture::plainShow();
        c.change(show);
        fixture::RunOptions options;
        options.keystrokesAt = {{c.escAt, escKeystroke}};
        options.maxRetraces = 3000;
        fixture::expectSameRun(show, options, c.name);
    }
}

TEST(DosEffectsParity, EveryOpeningWithEveryClosing) {
    std::vector<ShowCase> cases;
    const EffectLabels pres = preEffectLabels;
    for (const EffectLabel& opening : EffectLabels(openEffectLabels))
        for (const EffectLabel& closing : EffectLabels(closeEffectLabels)) {
            const uint8_t open = opening.code, close = closing.code;
            const uint8_t pre = pres.rows[(open + close) % pres.count].code;
            cases.push_back(
                {"open " + std::to_string(open) + ", close " + std::to_string(close) + ", pre " + std::to_string(pre),
                 [=](showfile::ShowImage& s) {
                     s.data().preEffect = pre;
                     s.data().openEffect = open;
                     s.data().closeEffect = close;
                 }});
        }
    expectParity(cases);
}

TEST(DosEffectsParity, SlideStepsAndKeysDuringTheOpening) {
    std::vector<ShowCase> cases;
    for (uint16_t in : {1, 4, 400})
        for (uint16_t out : {1, 7, 400, 32767})
            cases.push_back({"slide in " + std::to_string(in) + ", out " + std::to_string(out),
                             [=](showfile::ShowImage& s) {
                                 s.data().openEffect = 4;
                                 s.data().closeEffect = 4;
                                 s.data().slideInStep = in;
                                 s.data().slideOutStep = out;
                             },
                             in == 1 ? uint64_t{100} : uint64_t{450}});
    cases.push_back({"Esc during the tile opening", [](auto& s) { s.data().openEffect = 3; }, 50});
    cases.push_back({"Esc during the fade opening", [](auto& s) { s.data().openEffect = 2; }, 10});
    expectParity(cases);
}

TEST(DosEffectsParity, ScrollerUnderEveryScriptCode) {
    const auto script = [](std::vector<uint8_t> bytes) {
        return [bytes](showfile::ShowImage& s) { fixture::setScript(s, bytes); };
    };
    const std::vector<ShowCase> cases{
        {"glyphs and Restart", script({'A', 'B', 'C', ' ', 'D', Restart})},
        {"Faster and Slower",
         script({'A', Faster, Faster, 'B', 'C', Slower, 'D', Slower, Slower, 'E', Faster, Restart})},
        {"a pause at speed 0",
         script({'A', 'B', Slower, Slower, ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', Faster, Faster, 'C', Restart})},
        {"cycles pushed with delays",
         script({CyclePush, 16, 32, 0, 'A', CyclePush, 64, 128, 3, 'B', CyclePush, 200, 201, 255, 'C', Restart})},
        {"cycles popped with and without restore", script({CyclePush, 16, 32, 0, CyclePush, 40, 80, 1, 'A', 'B',
                                                           CyclePopRestore, 'C', 'D', CyclePop, 'E', Restart})},
        {"twenty cycles",
         [](showfile::ShowImage& s) {
             std::vector<uint8_t> bytes;
             for (uint8_t i = 0; i < 20; ++i)
                 bytes.insert(bytes.end(), {CyclePush, uint8_t(i * 12), uint8_t(i * 12 + 9), i});
             bytes.insert(bytes.end(), {'A', 'B', Restart});
             fixture::setScript(s, bytes);
         }},
        {"palette copies", script({PaletteCopy, 0, 16, 100, 'A', PaletteCopy, 200, 255, 0, 'B', Restart})},
        {"parameter bytes that look like codes",
         script({CyclePush, 1, 5, Restart, 'A', PaletteCopy, 1, 2, Restart, 'B', Restart})},
        {"glyph 1 x 1 on a one-column path",
         [](showfile::ShowImage& s) {
             s.data().glyphWidth = 1;
             s.data().glyphHeight = 1;
             s.data().pathWidth = 1;
         }},
        {"glyphs 255 wide and 50 high",
         [](showfile::ShowImage& s) {
             s.data().glyphWidth = 255;
             s.data().glyphHeight = 50;
             s.data().pathWidth = 300;
             for (unsigned row = 1; row < rowStepCount; ++row) s.data().rowSteps[row] = screenWidth;
             for (unsigned c = 0; c < 300; ++c) s.data().pathColumns[c] = static_cast<uint16_t>(10 * screenWidth + c);
         }},
        {"glyph offsets across the sheet",
         [](showfile::ShowImage& s) {
             for (unsigned b = 0; b < 256; ++b) s.data().glyphOffsets[b] = static_cast<uint16_t>((b * 977) % 60000);
             for (unsigned i = 0; i < screenBytes; ++i) s.fontSheet().pixels[i] = static_cast<uint8_t>(i * 7 + i / 320);
             fixture::setScript(s, {'A', 'z', 0x00, 0xFF, 0x80, Faster, Faster, Faster, 'q', Restart});
         }},
        {"a climbing path whose columns share screen columns",
         [](showfile::ShowImage& s) {
             s.data().pathWidth = 327;
             for (unsigned c = 0; c < 327; ++c)
                 s.data().pathColumns[c] = static_cast<uint16_t>((150 - c / 4) * screenWidth + c * screenWidth / 327);
             s.data().rowSteps[0] = 3 * screenWidth;
         }},
    };
    expectParity(cases);
}

}  // namespace
