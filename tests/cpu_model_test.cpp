// Shows run as their DOS build with instructions that take time: a processor fast enough for
// a frame a retrace shows the frames the host run shows, one after the other; one too slow
// holds each frame for several retraces.
#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <vector>

#include "builtin/builtin_show.h"
#include "dos_fixture.h"

namespace {

// The built-in show from its first frame: no pre-show fade, the cut opening.
showfile::ShowImage scrollingShow() {
    showfile::ShowImage show = builtin::builtinShow();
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

FrameHistory cpuFrames(const showfile::ShowImage& show, uint64_t retraces, uint64_t instructionsPerMillisecond) {
    FrameHistory history;
    const fixture::DosRun run = fixture::runShowOnRunner(
        show,
        {.maxRetraces = retraces,
         .onRetrace = [&](pc::VirtualPc& pc, const pc::ScanOutImage& image) { history.record(pc, image); }},
        {.confineWrites = false, .checkAccesses = false, .instructionsPerSecond = instructionsPerMillisecond * 1000});
    EXPECT_EQ(run.fault, "");
    return history;
}

TEST(CpuModel, FastEnoughShowsTheHostRunsFramesOneARetrace) {
    if (!runner::available()) GTEST_SKIP() << "this build has no x86 emulator";
    const showfile::ShowImage show = scrollingShow();
    const FrameHistory host = hostFrames(show, 200);
    const FrameHistory dosBox = cpuFrames(show, 200, 3000);
    // The same images in the same order; the picture's copy costs the first retraces.
    ASSERT_GT(host.frames.size(), 150u);
    EXPECT_GE(dosBox.frames.size() + 3, host.frames.size());
    ASSERT_LE(dosBox.frames.size(), host.frames.size());
    EXPECT_TRUE(std::equal(dosBox.frames.begin(), dosBox.frames.end(), host.frames.begin()));
}

TEST(CpuModel, TooSlowHoldsEveryFrameForTheRetracesItsWorkTakes) {
    if (!runner::available()) GTEST_SKIP() << "this build has no x86 emulator";
    const showfile::ShowImage show = scrollingShow();
    const FrameHistory host = hostFrames(show, 300);
    // 300 instructions a millisecond: some 4 300 a retrace, a fifth of a frame's work, so a
    // frame shows for 5 retraces. A retrace that comes during the draw may show the new
    // pixels before the frame's palette upload, one image more now and then.
    const FrameHistory slow = cpuFrames(show, 300, 300);
    ASSERT_GT(slow.frames.size(), 20u);
    EXPECT_LT(slow.frames.size() * 3, host.frames.size());
    uint64_t heldFive = 0;
    for (uint64_t held : slow.retracesHeld) heldFive += held % 5 == 0;
    EXPECT_GT(heldFive * 2, slow.retracesHeld.size()) << "most images stay a whole number of 5-retrace frames";
}

}  // namespace
