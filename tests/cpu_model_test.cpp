// Shows run as their DOS build with instructions that take time: a processor fast enough for
// a frame a retrace shows the frames the host run shows, one after the other; one too slow
// holds each frame for several retraces.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

#include "builtin/builtin_show.h"
#include "dos_fixture.h"

namespace {

// The built-in show from its first frame: no pre-show fade, the cut opening, and without
// its tune, whose card detection at the start shows a first image the host run has not
// (the frames with music are MusicDriver's).
showfile::ShowImage scrollingShow() {
    showfile::ShowImage show = builtin::builtinShow();
    show.music.clear();
    show.data().preEffect = 1;
    show.data().openEffect = 1;
    return show;
}

// The mode 0x13 images of a run with repeats dropped, each with the retraces it stayed.
struct FrameHistory {
    std::vector<size_t> frames;
    std::vector<uint64_t> retracesHeld;

    void record(const pc::VirtualPc& machine, const pc::ScanOutImage& image) {
        if (machine.vga().mode != 0x13) return;
        const size_t hash = std::hash<std::string_view>{}(std::string_view(
            reinterpret_cast<const char*>(image.pixels.data()), image.pixels.size() * sizeof(image.pixels[0])));
        if (frames.empty() || frames.back() != hash) {
            frames.push_back(hash);
            retracesHeld.push_back(0);
        }
        ++retracesHeld.back();
    }
};

FrameHistory hostFrames(const showfile::ShowImage& show, uint64_t retraces) {
    FrameHistory history;
    fixture::runShow(
        show, {.maxRetraces = retraces,
               .onRetrace = [&](pc::VirtualPc& pc, const pc::ScanOutImage& image) { history.record(pc, image); }});
    return history;
}

fixture::DosRun cpuRun(const showfile::ShowImage& show, fixture::RunOptions options,
                       uint64_t instructionsPerMillisecond) {
    return fixture::runShowOnRunner(
        show, std::move(options),
        {.confineWrites = false, .checkAccesses = false, .instructionsPerSecond = instructionsPerMillisecond * 1000});
}

FrameHistory cpuFrames(const showfile::ShowImage& show, uint64_t retraces, uint64_t instructionsPerMillisecond) {
    FrameHistory history;
    const fixture::DosRun run =
        cpuRun(show,
               {.maxRetraces = retraces,
                .onRetrace = [&](pc::VirtualPc& pc, const pc::ScanOutImage& image) { history.record(pc, image); }},
               instructionsPerMillisecond);
    EXPECT_EQ(run.fault, "");
    return history;
}

TEST(CpuModel, FastEnoughShowsTheHostRunsFramesOneARetrace) {
    if (!runner::available()) GTEST_SKIP() << "this build has no x86 emulator";
    const showfile::ShowImage show = scrollingShow();
    const FrameHistory host = hostFrames(show, 200);
    const FrameHistory dosBox = cpuFrames(show, 200, 3000);
    // The same images in the same order; the picture's copy and the search for the band
    // pixels that show (once, before the first frame) cost the first retraces.
    ASSERT_GT(host.frames.size(), 150u);
    EXPECT_GE(dosBox.frames.size() + 8, host.frames.size());
    ASSERT_LE(dosBox.frames.size(), host.frames.size());
    EXPECT_TRUE(std::equal(dosBox.frames.begin(), dosBox.frames.end(), host.frames.begin()));
}

TEST(CpuModel, TooSlowShowsEachFrameForTheRetracesItsWorkTakes) {
    if (!runner::available()) GTEST_SKIP() << "this build has no x86 emulator";
    const showfile::ShowImage show = scrollingShow();
    const FrameHistory host = hostFrames(show, 300);
    // 300 instructions a millisecond: some 4 300 a retrace, less than the band's comparison
    // alone (a repe cmpsb element a visible pixel), so no frame takes fewer than 2 retraces,
    // and the more pixels changed, the longer the draw. The
    // retraces that come during the band's draw show it part drawn, as a slow PC shows it;
    // the finished frames are the host run's, each of them, in its order.
    const FrameHistory slow = cpuFrames(show, 300, 300);
    std::vector<uint64_t> startedAt;  // the retrace at which each finished frame first shows
    size_t next = 0;
    uint64_t retrace = 0;
    for (size_t i = 0; i < slow.frames.size(); retrace += slow.retracesHeld[i++]) {
        const auto found =
            std::find(host.frames.begin() + static_cast<std::ptrdiff_t>(next), host.frames.end(), slow.frames[i]);
        if (found == host.frames.end()) continue;
        EXPECT_EQ(found - host.frames.begin(), static_cast<std::ptrdiff_t>(next)) << "a finished frame skipped";
        next = static_cast<size_t>(found - host.frames.begin()) + 1;
        startedAt.push_back(retrace);
    }
    ASSERT_GT(startedAt.size(), 30u);
    EXPECT_LT(startedAt.size() * 3, host.frames.size());
    for (size_t i = 1; i < startedAt.size(); ++i)
        EXPECT_GE(startedAt[i] - startedAt[i - 1], 2u) << "a frame took less than its work's time";
    EXPECT_GT(slow.frames.size(), startedAt.size()) << "some retraces show a band part drawn";
}

// With time passing at every block of instructions, a key's interrupt comes in the middle
// of whatever the frame is doing (the band's draw, a palette rotation), and the player must
// go on from exactly there: the show ends by Esc as it should, wherever the press lands.
TEST(CpuModel, KeyInterruptsLandingMidFrameLeaveThePlayerOnItsWay) {
    if (!runner::available()) GTEST_SKIP() << "this build has no x86 emulator";
    const showfile::ShowImage show = scrollingShow();
    constexpr uint16_t esc = 0x01;
    for (const uint64_t pressAt : {300u, 451u, 602u}) {
        fixture::RunOptions options;
        options.maxRetraces = pressAt + 200;
        options.onRetrace = [pressAt](pc::VirtualPc& pc, const pc::ScanOutImage& image) {
            if (image.retrace == pressAt) pc.keyboard().keyDown(esc);
            if (image.retrace == pressAt + 2) pc.keyboard().keyUp(esc);
        };
        // A third of DOSBox's pace: a frame takes three retraces, so a retrace's keys
        // mostly arrive while the frame is being computed.
        const fixture::DosRun run = cpuRun(show, std::move(options), 1000);
        EXPECT_EQ(run.fault, "") << "Esc at retrace " << pressAt;
        EXPECT_EQ(run.run.outcome.end, pc::RunEnd::Exited) << "Esc at retrace " << pressAt;
        EXPECT_EQ(run.run.outcome.exitCode, 0) << "Esc at retrace " << pressAt;
    }
}

}  // namespace
