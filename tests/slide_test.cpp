// The split-screen slides: the line compare stepped once per retrace, the picture seen
// from scan line v + 1 down, and every slide ending, whatever its step.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pc/vga/dac_colour.h"
#include "show_fixture.h"
#include "transition_runs.h"

namespace {

constexpr uint16_t noSplit = 0x3FF;
constexpr uint16_t emptyStart = 0x7FFF;

// Whether the image shows the split at line compare v: scan lines 0 to v the 64 KB window
// from start address 0x7FFF on, that is from byte 0xFFFC, wrapping to byte 0 (the picture
// moved four pixels to the right), then the picture from its top row, two scan lines a
// row. Only columns 1 and 5 are looked at unless allColumns; in the plain show's picture
// they hold colour row + 1 in each row, so every row differs.
testing::AssertionResult showsSplitAt(const pc::ScanOutImage& image, const pc::VirtualPc& machine, unsigned v,
                                      bool allColumns = false) {
    const uint8_t* screen = machine.memory().at(pc::frameMemoryLinear);
    const uint8_t* dac = machine.vga().dac.entries.data();
    for (unsigned line = 0; line < 400; ++line)
        for (unsigned x = allColumns ? 0 : 1; x < (allColumns ? 320u : 6u); x += allColumns ? 1 : 4) {
            const unsigned colour =
                line <= v ? screen[(0xFFFCu + line / 2 * 320 + x) & 0xFFFF] : screen[(line - v - 1) / 2 * 320 + x];
            if (image.pixels[line * 320 + x] != pc::dacEntryToRgb(&dac[colour * 3]))
                return testing::AssertionFailure() << "split " << v << ": scan line " << line << " column " << x;
        }
    return testing::AssertionSuccess();
}

struct CrtcState {
    uint16_t lineCompare;
    uint16_t startAddress;
};

// The line compare and start address at every retrace of a run, checked against the image
// composed there.
struct SplitRecorder {
    std::vector<CrtcState> states;  // states[r - 1] at retrace r
    bool allColumns = false;

    void record(const pc::VirtualPc& machine, const pc::ScanOutImage& image) {
        if (machine.vga().mode != 0x13) return;
        // The image shows the start address the CRTC latched at the retrace before.
        const CrtcState state{machine.vga().crtc.lineCompare(), machine.vga().crtc.latchedStartAddress};
        states.resize(image.retrace);
        states[image.retrace - 1] = state;
        if (state.startAddress == emptyStart) {
            EXPECT_TRUE(showsSplitAt(image, machine, state.lineCompare, allColumns)) << "retrace " << image.retrace;
        }
    }

    std::vector<uint16_t> lineCompares(size_t first, size_t count) const {
        std::vector<uint16_t> values;
        for (size_t r = first; r < first + count && r <= states.size(); ++r)
            values.push_back(states[r - 1].lineCompare);
        return values;
    }
};

std::vector<uint16_t> risingValues(uint16_t step, bool cutShortAtZero) {
    std::vector<uint16_t> values;
    for (int v = 400; v > 0; v -= step) values.push_back(static_cast<uint16_t>(v));
    if (cutShortAtZero || values.back() == step) values.push_back(0);
    return values;
}

TEST(OpenSlide, RaisesTheSplitOnceARetraceFromBelowTheScreenToTheTop) {
    struct Case {
        uint16_t slideInStep;
        std::vector<uint16_t> values;  // handed to setSplitLine, one per retrace
    };
    const Case cases[] = {
        {2, risingValues(2, false)},  // a blank show's step: 201 values, 203 retraces
        {1, risingValues(1, false)},  // passes 399 and 398: none, then one scan line
        {400, {400, 0}},              // the picture whole in one step
        {80, {400, 320, 240, 160, 80, 0}},
        // Not valid show data: steps that do not divide 400 stop at 0, and so does a step
        // of 0, at once.
        {3, risingValues(3, true)},
        {1000, {400, 0}},
        {0, {400, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slideInStep);
        showfile::ShowImage show = fixture::plainShow();
        show.data().openEffect = 4;
        show.data().slideInStep = c.slideInStep;
        EXPECT_EQ(transition_runs::openingRetraces(show), c.values.size() + 2);

        SplitRecorder recorder;
        fixture::RunOptions options;
        const size_t firstFrame = c.values.size() + 3;
        options.maxRetraces = firstFrame + 3;
        options.settings = transition_runs::freeBios();
        options.onRetrace = [&](pc::VirtualPc& machine, const pc::ScanOutImage& image) {
            recorder.allColumns = image.retrace >= firstFrame;
            recorder.record(machine, image);
            // Until the split rises, the display shows the window from start address 0x7FFF
            // alone: all colour 0 before the copy, the picture moved four pixels after it.
            if (image.retrace <= 4) {
                EXPECT_TRUE(showsSplitAt(image, machine, 399, true)) << image.retrace;
            }
        };
        const fixture::Run run = fixture::runShow(show, options);
        ASSERT_EQ(recorder.states.size(), firstFrame + 3);
        // The start address written after the first retrace is latched at the second.
        EXPECT_EQ(recorder.states[0].startAddress, 0);
        EXPECT_EQ(recorder.states[1].startAddress, 0);
        for (size_t r = 3; r <= recorder.states.size(); ++r) EXPECT_EQ(recorder.states[r - 1].startAddress, emptyStart);
        EXPECT_EQ(recorder.lineCompares(1, 3), std::vector<uint16_t>(3, noSplit));
        // Each value is seen from the retrace after the one its call waited for.
        EXPECT_EQ(recorder.lineCompares(4, c.values.size()), c.values);
        EXPECT_EQ(recorder.lineCompares(firstFrame, 4), std::vector<uint16_t>(4, 0)) << "the split stays at 0";
        EXPECT_EQ(uint16_t{run.data().splitLine}, 0);
        EXPECT_TRUE(fixture::pictureShownAroundBand(run, show));
    }
}

TEST(OpenSlide, LeavesTheShowSeenThroughTheSplitAtLineZero) {
    showfile::ShowImage show = fixture::plainShow();
    show.data().openEffect = 4;
    const uint8_t* picture = show.picture().picturePixels;
    const uint8_t* dac = show.picture().pictureDac;
    pc::ScanOutImage firstFrame;
    fixture::RunOptions options;
    options.maxRetraces = 204;
    options.settings = transition_runs::freeBios();
    options.onRetrace = [&](pc::VirtualPc&, const pc::ScanOutImage& image) {
        if (image.retrace == 204) firstFrame = image;
    };
    fixture::runShow(show, options);
    ASSERT_EQ(firstFrame.pixels.size(), 320u * 400);
    for (unsigned x = 0; x < 320; ++x) {
        // Scan line 0: the window from start address 0x7FFF, byte 0xFFFC on, which the
        // picture does not reach (DAC entry 0, which the plain show makes blue), then the
        // picture's top row from its first byte on, four pixels to the right.
        const uint8_t above = x < 4 ? 0 : picture[x - 4];
        ASSERT_EQ(firstFrame.pixels[x], pc::dacEntryToRgb(&dac[above * 3])) << x;
        for (unsigned line = 1; line < 400; ++line)
            ASSERT_EQ(firstFrame.pixels[line * 320 + x], pc::dacEntryToRgb(&dac[picture[(line - 1) / 2 * 320 + x] * 3]))
                << "scan line " << line << " column " << x;
        // Row 199's first scan line is the screen's last; its second falls below.
        ASSERT_EQ(firstFrame.pixels[399 * 320 + x], pc::dacEntryToRgb(&dac[picture[199 * 320 + x] * 3]));
    }
}

TEST(CloseSlide, SinksThePictureHalfAPixelRowPerRetrace) {
    showfile::ShowImage show = fixture::plainShow();
    show.data().openEffect = 4;
    show.data().closeEffect = 4;
    constexpr uint64_t keyRetrace = 210;
    SplitRecorder recorder;
    fixture::RunOptions options;
    options.keystrokesAt = {{keyRetrace, fixture::escKeystroke}};
    options.settings = transition_runs::freeBios();
    options.onRetrace = [&](pc::VirtualPc& machine, const pc::ScanOutImage& image) { recorder.record(machine, image); };
    const fixture::Run run = fixture::runShow(show, options);
    ASSERT_EQ(run.outcome.end, pc::RunEnd::Exited);
    EXPECT_EQ(run.outcome.retraces, keyRetrace + 403);
    // The retrace wait and the first call's wait still show the split at 0; from then on
    // each retrace shows the value set after the one before: 1, 2, ... 401, one scan line
    // a step. The last value, 402, is set after the last retrace in graphics mode.
    std::vector<uint16_t> expected{0, 0};
    for (uint16_t v = 1; v <= 401; ++v) expected.push_back(v);
    EXPECT_EQ(recorder.lineCompares(keyRetrace + 1, 403), expected);
    EXPECT_EQ(uint16_t{run.data().splitLine}, 402);
}

TEST(CloseSlide, EndsForEveryStep) {
    struct Case {
        uint16_t slideOutStep;
        uint64_t retraces;
        uint16_t lastValue;
    };
    const Case cases[] = {
        {1, 403, 402},
        {2, 202, 402},
        {3, 135, 402},
        {200, 4, 600},
        {401, 3, 802},
        {402, 2, 402},
        {32767, 2, 32767},
        // Not valid show data: a step of 0 and steps negative in the signed end test take
        // the picture away in one step.
        {0, 2, 402},
        {0x8000, 2, 402},
        {0xFFFF, 2, 402},
    };
    for (const Case& c : cases) {
        for (uint8_t opening : {1, 4}) {
            showfile::ShowImage show = fixture::plainShow();
            show.data().openEffect = opening;
            show.data().closeEffect = 4;
            show.data().slideOutStep = c.slideOutStep;
            EXPECT_EQ(transition_runs::closingRetraces(show), c.retraces) << c.slideOutStep;
            const fixture::Run run = fixture::runShow(
                show, {.keystrokesAt = {{1, fixture::escKeystroke}}, .settings = transition_runs::freeBios()});
            EXPECT_EQ(uint16_t{run.data().splitLine}, c.lastValue) << c.slideOutStep;
        }
    }
}

TEST(CloseSlide, AValuePast511ReachesTheLineCompareThroughItsLowNineBits) {
    // After the cut opening the display shows the picture without a split; the closing
    // empties it, then shows it from scan lines 201, none and, for 600, 89 down. The last
    // value shows while the BIOS sets the text mode, which here takes longer than a frame.
    showfile::ShowImage show = fixture::plainShow();
    show.data().closeEffect = 4;
    show.data().slideOutStep = 200;
    constexpr uint64_t keyRetrace = 5;
    SplitRecorder recorder;
    recorder.allColumns = true;
    fixture::RunOptions options;
    options.keystrokesAt = {{keyRetrace, fixture::escKeystroke}};
    options.settings = transition_runs::freeBios();
    options.settings.biosCosts.modeSetMicroseconds = 20'000;
    options.onRetrace = [&](pc::VirtualPc& machine, const pc::ScanOutImage& image) { recorder.record(machine, image); };
    fixture::runShow(show, options);
    ASSERT_GE(recorder.states.size(), keyRetrace + 5);
    EXPECT_EQ(recorder.states[keyRetrace].startAddress, 0) << "the picture as the frames left it";
    EXPECT_EQ(recorder.lineCompares(keyRetrace + 1, 5), (std::vector<uint16_t>{noSplit, noSplit, 200, 400, 88}));
}

}  // namespace
