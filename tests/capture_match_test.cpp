// Matching a video capture against rendered frames: which show frame each captured frame
// is, and the show frames a second the capture saw.
#include "capture_match.h"

#include <gtest/gtest.h>

#include <vector>

#include "capture_alignment.h"

namespace {

// A frame told apart from others by its first pixel and its palette by a DAC value.
std::string frame(uint8_t firstPixel, uint8_t dacRed = 0) {
    std::vector<uint8_t> pixels(capture::framePixels, 7);
    pixels[0] = firstPixel;
    std::vector<uint8_t> palette(256 * 3, 0);
    palette[3 * 5] = static_cast<uint8_t>((dacRed << 2) | (dacRed >> 4));
    return capture::frameKey(pixels, palette);
}

TEST(CaptureMatch, PalettesCompareAsTheDacHoldsThem) {
    std::vector<uint8_t> pixels(capture::framePixels, 1);
    std::vector<uint8_t> repeated(256 * 3, 0), shifted(256 * 3, 0), otherColour(256 * 3, 0);
    repeated[100] = (45 << 2) | (45 >> 4);  // widened by repeating the top bits
    shifted[100] = 45 << 2;                 // widened by a plain shift
    otherColour[100] = 46 << 2;
    EXPECT_EQ(capture::frameKey(pixels, repeated), capture::frameKey(pixels, shifted));
    EXPECT_NE(capture::frameKey(pixels, repeated), capture::frameKey(pixels, otherColour));
    const std::string before = capture::frameKey(pixels, repeated);
    pixels[capture::framePixels - 1] = 2;
    EXPECT_NE(capture::frameKey(pixels, repeated), before);
}

TEST(CaptureMatch, ShowAtAThirdOfTheRetracesWithTornFrames) {
    capture::CaptureMatcher matcher;
    for (uint8_t retrace = 100; retrace < 110; ++retrace) matcher.addRendered(retrace, frame(retrace));
    // Each show frame stays three retraces; the first capture of each is torn (half drawn).
    for (uint8_t shown = 100; shown < 110; ++shown) {
        EXPECT_FALSE(matcher.addCaptured(frame(shown, 9)));
        EXPECT_EQ(matcher.addCaptured(frame(shown)), shown);
        EXPECT_EQ(matcher.addCaptured(frame(shown)), shown);
    }
    const capture::CaptureSummary& s = matcher.summary();
    EXPECT_EQ(s.captured, 30u);
    EXPECT_EQ(s.matched, 20u);
    EXPECT_EQ(s.distinct, 10u);
    EXPECT_EQ(s.firstRetrace, 100u);
    EXPECT_EQ(s.lastRetrace, 109u);
    EXPECT_EQ(s.firstAt, 1u);
    EXPECT_EQ(s.lastAt, 28u);
    EXPECT_DOUBLE_EQ(s.showFramesPerSecond(70.5), 70.5 / 3);
    EXPECT_EQ(s.backwards, 0u);
}

TEST(CaptureMatch, RepeatedPicturesResolveForwardInTime) {
    capture::CaptureMatcher matcher;
    // The same picture at retraces 5 and 50 (a script that came round again), and a still
    // picture held over retraces 60 and 61.
    matcher.addRendered(50, frame(1));
    matcher.addRendered(5, frame(1));
    matcher.addRendered(49, frame(2));
    matcher.addRendered(61, frame(3));
    matcher.addRendered(60, frame(3));
    EXPECT_EQ(matcher.addCaptured(frame(2)), 49u);
    EXPECT_EQ(matcher.addCaptured(frame(1)), 50u);
    EXPECT_EQ(matcher.addCaptured(frame(3)), 60u);
    EXPECT_EQ(matcher.addCaptured(frame(3)), 60u);
    EXPECT_EQ(matcher.summary().backwards, 0u);
    // Back to a picture seen only before: taken, and counted as going back.
    EXPECT_EQ(matcher.addCaptured(frame(2)), 49u);
    EXPECT_EQ(matcher.summary().backwards, 1u);
    EXPECT_EQ(matcher.summary().distinct, 3u);
}

TEST(CaptureMatch, NoRateFromASingleShowFrame) {
    capture::CaptureMatcher matcher;
    matcher.addRendered(300, frame(4));
    for (int i = 0; i < 5; ++i) matcher.addCaptured(frame(4));
    EXPECT_EQ(matcher.summary().distinct, 1u);
    EXPECT_EQ(matcher.summary().showFramesPerSecond(70.086), 0.0);
}

// The model shows frame n at retraces n*2 and n*2+1 (a show drawing every second retrace);
// the capture saw the same from the model's retrace 10 on, with one frame shown a retrace
// late and one not in the model at all (a torn frame).
TEST(CaptureAlignment, LinesTheCaptureUpAndCountsFramesOneRetraceApart) {
    std::vector<uint32_t> model;
    for (uint32_t retrace = 0; retrace < 60; ++retrace) model.push_back(retrace / 2);
    model[0] = capture::noFrame;  // still in text mode
    std::vector<uint32_t> captured(model.begin() + 10, model.begin() + 40);
    captured[7] = captured[8];  // frame 9 a retrace early: the model shows it from retrace 18
    captured[20] = 1000;        // torn
    const capture::Agreement a = capture::alignCapture(captured, model);
    EXPECT_EQ(a.offset, 10);
    EXPECT_EQ(a.compared, 30u);
    EXPECT_EQ(a.same, 28u);
    EXPECT_EQ(a.oneApart, 1u);
    EXPECT_EQ(a.further(), 1u);
    // A capture longer than the model's run is compared only where both have retraces.
    const std::vector<uint32_t> longer(80, 3);
    EXPECT_LT(capture::alignCapture(longer, model).compared, longer.size());
    // A model's text-mode retrace never matches, even a capture frame of the same number.
    EXPECT_EQ(capture::alignCapture(std::vector<uint32_t>{capture::noFrame}, model).same, 0u);
}

// A frame caught while the band was being drawn holds the old frame's pixels where the beam
// passed first and the new one's after; torn at another place than the model's, it is still
// made of the model's frames within one retrace, pixel by pixel, with one's palette.
TEST(CaptureAlignment, TornFramesCountWhenMadeOfTheModelsFramesWithinOneRetrace) {
    const auto frameOf = [](uint8_t first, uint8_t last, uint8_t dacRed = 0) {
        std::string key = frame(first, dacRed);
        key[capture::framePixels - 1] = static_cast<char>(last);
        return key;
    };
    const std::vector<std::string> model{frameOf(1, 1), frameOf(2, 2), frameOf(3, 3), frameOf(4, 4), frameOf(5, 5)};
    const std::vector<std::string> captured{
        frameOf(1, 1), frameOf(2, 3),     // torn between retraces 1 and 2
        frameOf(2, 9),                    // a pixel no model frame near it shows
        frameOf(4, 4), frameOf(5, 4, 9),  // torn, but in a palette no model frame has
    };
    capture::FrameIds ids;
    std::vector<uint32_t> modelIds, capturedIds;
    std::vector<const std::string*> modelByRetrace;
    for (const std::string& key : model) {
        modelIds.push_back(ids.idOf(key));
        modelByRetrace.push_back(&key);
    }
    for (const std::string& key : captured) capturedIds.push_back(ids.idOf(key));
    capture::Agreement a = capture::alignCapture(capturedIds, modelIds);
    ASSERT_EQ(a.offset, 0);
    capture::countTornFrames(a, captured, modelByRetrace);
    EXPECT_EQ(a.same, 2u);
    EXPECT_EQ(a.torn, 1u);
    EXPECT_EQ(a.further(), 2u);

    // The model's frames torn themselves: pixel 0 drawn to 9 after retrace 2's scan-out took
    // it and before retrace 3's. Video memory at retrace 2 shows it, the frames do not.
    const std::vector<std::string> tornModel{frameOf(1, 1), frameOf(2, 1), frameOf(2, 2), frameOf(3, 2)};
    const std::vector<std::string> memory{frameOf(1, 1), frameOf(2, 2), frameOf(9, 3), frameOf(3, 3)};
    const std::vector<std::string> caughtBetween{frameOf(1, 1), frameOf(2, 1), frameOf(9, 2), frameOf(3, 2)};
    std::vector<const std::string*> tornByRetrace, memoryByRetrace;
    for (const std::string& key : tornModel) tornByRetrace.push_back(&key);
    for (const std::string& key : memory) memoryByRetrace.push_back(&key);
    capture::Agreement withoutMemory{.offset = 0, .compared = 4, .same = 3};
    capture::countTornFrames(withoutMemory, caughtBetween, tornByRetrace);
    EXPECT_EQ(withoutMemory.further(), 1u);
    capture::Agreement withMemory{.offset = 0, .compared = 4, .same = 3};
    capture::countTornFrames(withMemory, caughtBetween, tornByRetrace, memoryByRetrace);
    EXPECT_EQ(withMemory.torn, 1u);
    EXPECT_EQ(withMemory.further(), 0u);
}

TEST(CaptureAlignment, ClosingFadeIsTheLastRunOfDimmingFrames) {
    // Frames with one pixel pattern and a palette whose colour 5 has red = level.
    const auto at = [](uint8_t pixel, uint8_t level) { return frame(pixel, level); };
    const std::vector<std::string> frames{
        at(1, 63), at(2, 63), at(2, 40),  // a pixel change, then an early dimming (a palette cycle)
        at(3, 63), at(3, 56), at(3, 49), at(3, 42), at(3, 35),  // the fade: seven steps a retrace
        at(9, 0),                                               // the mode switch
    };
    const std::optional<capture::Fade> fade = capture::closingFade(frames);
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->first, 4u);
    EXPECT_EQ(fade->length, 4u);
    EXPECT_DOUBLE_EQ(capture::fadeStepsPerRetrace(frames, *fade), 7.0);
    // A palette that brightens anywhere is no fade step; nor is a frame with other pixels.
    EXPECT_FALSE(capture::closingFade(std::vector<std::string>{at(1, 40), at(1, 50), at(2, 30)}));
    EXPECT_FALSE(capture::closingFade(std::vector<std::string>{at(1, 40)}));
}

}  // namespace
