// The scroll script reader, driven through whole shows on the virtual PC: which frame reads
// which byte, what the codes do and when, and what the reader makes of broken scripts.
#include <gtest/gtest.h>

#include "scroller_frames.h"

namespace {

using fixture::bandByte;
using fixture::FrameRecord;
using fixture::patternedShow;
using fixture::recordFrames;
using fixture::setScript;

std::vector<uint8_t> exampleScript() {
    std::vector<uint8_t> script = {0x41, 0x42, 0x43, 0x44, Slower, Slower};
    script.insert(script.end(), 70, 0x20);
    for (const uint8_t byte : {0xFA, 0x10, 0x20, 0x03, 0xF2, 0xF2, 0x45, 0x46, 0xFC, 0xE7}) script.push_back(byte);
    return script;
}

// Whether band row 0 holds, from column `at` on, the first `columns` columns of the glyph.
bool glyphStandsAt(const ShowData& d, const FontSheet& sheet, const std::vector<uint8_t>& buffer, uint8_t glyph,
                   unsigned at, unsigned columns) {
    for (unsigned row = 0; row < d.glyphHeight; ++row)
        for (unsigned x = 0; x < columns; ++x)
            if (bandByte(d, buffer, row, at + x) != sheet.pixels[d.glyphOffsets[glyph] + row * screenWidth + x])
                return false;
    return true;
}

bool visibleBandEqual(const ShowData& d, const FrameRecord& a, const FrameRecord& b) {
    for (unsigned row = 0; row < d.glyphHeight; ++row)
        for (unsigned c = 0; c < d.pathWidth; ++c)
            if (bandByte(d, a.scrollBuffer, row, c) != bandByte(d, b.scrollBuffer, row, c)) return false;
    return true;
}

TEST(ScriptReader, TheExampleScriptFrameByFrame) {
    showfile::ShowImage show = patternedShow();
    const std::vector<uint8_t> script = exampleScript();
    ASSERT_EQ(script.size(), 86u);
    setScript(show, script);
    const ShowData& d = show.data();
    const std::vector<FrameRecord> frames = recordFrames(show, 250);
    ASSERT_EQ(frames.size(), 250u);

    constexpr unsigned pass = 118;
    // The index of the byte read last, in frame p of a pass, as the example's timeline gives it.
    const auto lastRead = [](unsigned p) -> unsigned {
        if (p < 32) return p / 8;
        if (p < 102) return 6 + (p - 32);
        return p < 110 ? 82 : 83;
    };
    const auto feeds = [](unsigned p) { return p < 32 ? p % 8 == 0 : p <= 102 || p == 110; };
    // Colours 16-31 rotate at the ticks of frames 102, 106, 110 and 114 of each pass, and each
    // rotation shows from the next frame's upload; the pop in frame 118 freezes them.
    const auto stepsShownAfter = [](unsigned frame) {
        unsigned steps = 4 * (frame / pass);
        for (const unsigned t : {103u, 107u, 111u, 115u}) steps += frame % pass >= t;
        return steps;
    };

    for (unsigned f = 0; f < frames.size(); ++f) {
        const unsigned p = f % pass;
        const FrameRecord& frame = frames[f];
        const bool still = p >= 32 && p < 102;
        ASSERT_EQ(frame.scriptPos, lastRead(p)) << "frame " << f;
        ASSERT_EQ(frame.scrollSpeed, still ? 0 : 2) << "frame " << f;
        if (feeds(p)) {
            const uint8_t glyph = script[lastRead(p)];
            // A glyph fed while the band moves already shows its first two columns.
            const unsigned at = d.pathWidth - frame.scrollSpeed;
            ASSERT_TRUE(glyphStandsAt(d, show.fontSheet(), frame.scrollBuffer, glyph, at, d.glyphWidth))
                << "frame " << f << " feeds byte " << lastRead(p);
            ASSERT_EQ(frame.feedCount, frame.scrollSpeed) << "frame " << f;
        } else {
            ASSERT_EQ(frame.feedCount, frames[f - 1].feedCount + 2) << "frame " << f;
        }
        if (f > 0) {
            ASSERT_EQ(visibleBandEqual(d, frame, frames[f - 1]), still) << "frame " << f << " band still?";
        }
        if (f > 0) {
            const auto expected = fixture::rotated(show.picture().pictureDac, 16, 16, stepsShownAfter(f - 1));
            ASSERT_EQ(frame.dac, expected)
                << "frame " << f << ": colours 16-31 after " << stepsShownAfter(f - 1) << " steps";
        }
        ASSERT_EQ(frame.cycleTop, p >= 102 ? 0 : noCycle) << "frame " << f;
    }
}

// One run of a short script on the plain show; what it checks is in each case.
struct Case {
    const char* name;
    std::vector<uint8_t> script;
    std::function<void(const showfile::ShowImage&, const std::vector<FrameRecord>&)> check;
};

TEST(ScriptReader, CodesAndGlyphBytes) {
    const std::vector<Case> cases = {
        {"two Fasters before a glyph byte act in that very frame",
         {Faster, Faster, 'A', Restart},
         [](const showfile::ShowImage&, const std::vector<FrameRecord>& f) {
             EXPECT_EQ(f[0].scrollSpeed, 4);
             EXPECT_EQ(f[0].scriptPos, 2);
             EXPECT_EQ(f[0].feedCount, 4) << "moved by the raised speed";
         }},
        {"a Restart followed by a glyph byte returns that byte in the same call",
         {'A', Restart},
         [](const showfile::ShowImage&, const std::vector<FrameRecord>& f) {
             for (unsigned frame : {0u, 8u, 16u}) {
                 EXPECT_EQ(f[frame].scriptPos, 0) << frame;
                 EXPECT_EQ(f[frame].feedCount, 2) << frame << " fed";
             }
         }},
        {"parameter bytes equal to codes are numbers",
         {CyclePush, 16, 32, Restart, PaletteCopy, Faster, Slower, 40, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', Restart},
         [](const showfile::ShowImage& show, const std::vector<FrameRecord>& f) {
             EXPECT_EQ(f[0].scriptPos, 8);
             EXPECT_EQ(f[0].scrollSpeed, 2);
             EXPECT_EQ(f[0].cycleTop, 0);
             // The copy put colour 242 onto colour 40 at once, before the frame's retrace wait.
             const Palette& picture = show.picture().pictureDac;
             for (unsigned c = 0; c < 3; ++c) EXPECT_EQ(f[0].dac[40 * 3 + c], picture[242 * 3 + c]);
             // Delay 231: one rotation at the push frame's tick, then none for 231 frames.
             const auto once = fixture::rotated(picture, 16, 16, 1);
             for (unsigned frame = 1; frame < f.size(); ++frame)
                 for (unsigned i = 16 * 3; i < 32 * 3; ++i) ASSERT_EQ(f[frame].cyclePalette[i], once[i]) << frame;
         }},
        {"bytes 0x00, 0xE6, 0xE8, 0xF4, 0xFE and 0xFF are glyph bytes",
         {0x00, 0xE6, 0xE8, 0xF4, 0xFE, 0xFF, Restart},
         [](const showfile::ShowImage&, const std::vector<FrameRecord>& f) {
             for (unsigned i = 0; i < 6; ++i) EXPECT_EQ(f[i * 8].scriptPos, i) << i;
             EXPECT_EQ(f[48].scriptPos, 0);
         }},
        {"bytes after the first Restart have no effect",
         {'A', Restart, Faster, CyclePush, 1, 2, 0, 'B'},
         [](const showfile::ShowImage&, const std::vector<FrameRecord>& f) {
             for (const FrameRecord& r : f) {
                 ASSERT_EQ(r.scrollSpeed, 2);
                 ASSERT_EQ(r.cycleTop, noCycle);
                 ASSERT_EQ(r.scriptPos, 0);
             }
         }},
        {"codes before the first glyph byte run again at every Restart",
         {Faster, 'A', Restart},
         [](const showfile::ShowImage&, const std::vector<FrameRecord>& f) {
             // Speed 3 feeds every 6 frames, 4 every 4, 5 every 4, 6 every 3.
             EXPECT_EQ(f[0].scrollSpeed, 3);
             EXPECT_EQ(f[5].scrollSpeed, 3);
             EXPECT_EQ(f[6].scrollSpeed, 4);
             EXPECT_EQ(f[10].scrollSpeed, 5);
             EXPECT_EQ(f[14].scrollSpeed, 6);
             EXPECT_EQ(f[17].scrollSpeed, 7);
         }},
        {"a push left active at a Restart stays, and the next pass adds another",
         {CyclePush, 16, 20, 0, 'A', Restart},
         [](const showfile::ShowImage&, const std::vector<FrameRecord>& f) {
             EXPECT_EQ(f[0].cycleTop, 0);
             EXPECT_EQ(f[8].cycleTop, 1);
             EXPECT_EQ(f[16].cycleTop, 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showfile::ShowImage show = patternedShow();
        setScript(show, c.script);
        c.check(show, recordFrames(show, 60));
    }
}

TEST(ScriptReader, SlowerThenFasterLeavesNoTraceOnScreen) {
    showfile::ShowImage plain = patternedShow();
    setScript(plain, {'A', 'B', 'C', Restart});
    showfile::ShowImage coded = patternedShow();
    setScript(coded, {Slower, Faster, 'A', 'B', Faster, Slower, 'C', Restart});
    fixture::FrameOptions options{.keepScreens = true};
    const std::vector<FrameRecord> a = recordFrames(plain, 60, options), b = recordFrames(coded, 60, options);
    for (unsigned f = 0; f < a.size(); ++f) {
        ASSERT_EQ(a[f].screen, b[f].screen) << "frame " << f;
        ASSERT_EQ(a[f].scrollSpeed, b[f].scrollSpeed) << "frame " << f;
    }
}

// Scripts that break the rules: the reader stays inside scrollScript and every call ends.
TEST(ScriptReader, BrokenScripts) {
    {
        SCOPED_TRACE("no Restart: the reading goes on at byte 0 after byte 3999");
        showfile::ShowImage show = patternedShow();
        setScript(show, std::vector<uint8_t>(scriptBytes, 'A'));
        show.data().scrollSpeed = 0;
        show.data().scriptPos = 3998;
        const std::vector<FrameRecord> f = recordFrames(show, 3);
        EXPECT_EQ(f[0].scriptPos, 3999);
        EXPECT_EQ(f[1].scriptPos, 0);
        EXPECT_EQ(f[2].scriptPos, 1);
    }
    {
        SCOPED_TRACE("a stored scriptPos beyond the script starts at byte 0");
        showfile::ShowImage show = patternedShow();
        show.data().scriptPos = 5000;
        EXPECT_EQ(recordFrames(show, 1)[0].scriptPos, 0);
    }
    {
        SCOPED_TRACE("no glyph byte: a call gives up after 8000 codes and returns glyph byte 0");
        showfile::ShowImage show = patternedShow();
        setScript(show, {Faster, Restart});
        show.data().glyphOffsets[0] = 7 * screenWidth + 100;
        show.data().scrollSpeed = 0;
        const std::vector<FrameRecord> f = recordFrames(show, 3);
        EXPECT_EQ(f[0].scrollSpeed, 4000) << "4000 passes of Faster, Restart";
        EXPECT_EQ(f[0].scriptPos, scriptStartPos);
        EXPECT_EQ(f[1].scrollSpeed, 8000);
        // At 8000 and beyond the used length, 6536 bytes, the band stays; glyph 0 stays in
        // the tail where the feed put it.
        const ShowData& d = show.data();
        for (unsigned x = 0; x < d.glyphWidth; ++x)
            EXPECT_EQ(bandByte(d, f[2].scrollBuffer, 0, d.pathWidth + x),
                      show.fontSheet().pixels[7 * screenWidth + 100 + x]);
    }
    {
        SCOPED_TRACE("a Slower at speed 0 wraps to 65535, which moves nothing");
        showfile::ShowImage show = patternedShow();
        std::vector<uint8_t> script = {Slower, Slower, Slower};
        script.insert(script.end(), 30, 'A');
        script.push_back(Restart);
        setScript(show, script);
        const std::vector<FrameRecord> f = recordFrames(show, 12);
        for (unsigned frame = 0; frame < f.size(); ++frame) {
            ASSERT_EQ(f[frame].scrollSpeed, 0xFFFF) << frame;
            ASSERT_EQ(f[frame].feedCount, 0xFF) << frame << ": fed, then counted the low byte of the speed";
            ASSERT_EQ(f[frame].scriptPos, 3 + frame) << frame;
            if (frame > 0) {
                ASSERT_TRUE(visibleBandEqual(show.data(), f[frame], f[frame - 1])) << frame;
            }
        }
    }
}

}  // namespace
