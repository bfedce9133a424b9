// The palette fades: one unit per component per step, 64 steps, each loaded through the
// BIOS, whose DAC block services set the pace.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "pc/vga/dac_colour.h"
#include "pc/vga/default_palettes.h"
#include "show_fixture.h"
#include "transition_runs.h"

namespace {

using Dac = std::array<uint8_t, paletteBytes>;

// The states the DAC passes through while the PC is in one mode, as the retraces see them,
// with repeats dropped. With a slow BIOS (slowBios) a 256-entry load takes longer than a
// frame, so every load of a fade is seen at least once.
struct DacHistory {
    uint8_t mode;
    std::vector<Dac> states;

    void record(const pc::VirtualPc& machine) {
        if (machine.vga().mode != mode) return;
        const Dac& dac = machine.vga().dac.entries;
        if (states.empty() || states.back() != dac) states.push_back(dac);
    }
};

Dac fadedOut(const Dac& start, unsigned steps) {
    Dac faded;
    for (unsigned i = 0; i < paletteBytes; ++i)
        faded[i] = static_cast<uint8_t>(std::max<int>(start[i] - int(steps), 0));
    return faded;
}

Dac fadedIn(const uint8_t* target, unsigned steps) {
    Dac faded;
    for (unsigned i = 0; i < paletteBytes; ++i) faded[i] = static_cast<uint8_t>(std::min<unsigned>(target[i], steps));
    return faded;
}

constexpr double framesPerSecond = 25'175'000.0 / 359'200;
// 61 us an entry: a 256-entry call takes 15.6 ms, a little more than a frame.
constexpr uint32_t slowNanosecondsPerEntry = 61'000;

// A BIOS slow enough that every step of a fade shows in an image of its own.
fixture::RunOptions slowBios(uint64_t maxRetraces) {
    fixture::RunOptions options;
    options.maxRetraces = maxRetraces;
    options.settings.biosCosts.dacBlockNanosecondsPerEntry = slowNanosecondsPerEntry;
    return options;
}

// The retraces that pass while the slow BIOS serves `calls` 256-entry block calls.
double retracesOfSlowBlockCalls(unsigned calls) {
    return calls * 256 * slowNanosecondsPerEntry * 1e-9 * framesPerSecond;
}

// The 63 distinct states of a fade-out from `start`, whose brightest component is 63.
void expectFadeOutSteps(const std::vector<Dac>& states, size_t firstStep, const Dac& start) {
    ASSERT_EQ(states.size(), firstStep + 63) << "63 distinct steps; the 64th loads black again";
    for (unsigned step = 1; step <= 63; ++step)
        ASSERT_EQ(states[firstStep + step - 1], fadedOut(start, step)) << "fade-out step " << step;
}

TEST(PreFade, FadesTheDosPromptToBlackBeforeTheGraphicsMode) {
    showfile::ShowImage show = fixture::plainShow();
    show.data().preEffect = 2;
    DacHistory text{0x03, {}};
    std::vector<uint64_t> promptLitAt;
    uint64_t firstGraphicsRetrace = 0;
    fixture::RunOptions options = slowBios(80);
    options.onRetrace = [&](pc::VirtualPc& machine, const pc::ScanOutImage& image) {
        text.record(machine);
        if (machine.vga().mode == 0x13 && !firstGraphicsRetrace) firstGraphicsRetrace = image.retrace;
        if (machine.vga().mode == 0x03 &&
            std::any_of(image.pixels.begin(), image.pixels.end(), [](uint32_t dot) { return dot != 0; }))
            promptLitAt.push_back(image.retrace);
    };
    const fixture::Run run = fixture::runShow(show, options);

    const Dac& prompt = pc::textModeDefaultDac();
    ASSERT_FALSE(text.states.empty());
    EXPECT_EQ(text.states[0], prompt);
    expectFadeOutSteps(text.states, 1, prompt);
    EXPECT_EQ(text.states.back(), Dac{});
    // The prompt shows at the first retrace and is dark well before the mode switch.
    ASSERT_FALSE(promptLitAt.empty());
    EXPECT_EQ(promptLitAt.front(), 1u);
    EXPECT_LT(promptLitAt.back() + 1, firstGraphicsRetrace);
    EXPECT_EQ(run.data().fadeOutSteps, 0);
}

TEST(PreFade, LastsAsLongAsTheBiosTakesForItsBlockCalls) {
    struct Case {
        uint32_t nanosecondsPerEntry;
        double seconds;  // one block read and 64 block loads of 256 entries
    };
    // DOSBox 0.74 at its 3000 cycles takes 45 628 counts of the 1.193 MHz timer for 100
    // loads of 256 entries: the default.
    const double dosBoxSeconds = 65 * 456.28 / 1'193'182;
    for (const Case c : {Case{0, 0.0}, Case{pc::BiosCosts{}.dacBlockNanosecondsPerEntry, dosBoxSeconds},
                         Case{61'000, 1.015}, Case{122'000, 2.030}}) {
        showfile::ShowImage show = fixture::plainShow();
        show.data().preEffect = 2;
        uint64_t textRetraces = 0;
        fixture::RunOptions options;
        options.maxRetraces = 200;
        options.settings.biosCosts.dacBlockNanosecondsPerEntry = c.nanosecondsPerEntry;
        options.onRetrace = [&](pc::VirtualPc& machine, const pc::ScanOutImage&) {
            if (machine.vga().mode == 0x03) ++textRetraces;
        };
        fixture::runShow(show, options);
        EXPECT_NEAR(textRetraces, c.seconds * framesPerSecond, 1.0) << c.nanosecondsPerEntry << " ns per entry";
    }
}

TEST(OpenFade, BringsThePictureUpFromBlackOneUnitPerStep) {
    showfile::ShowImage show = fixture::plainShow();
    show.data().openEffect = 2;
    const uint8_t* target = show.picture().pictureDac;
    // Colour 0 has no red and full blue, colour 255 full red and green: every kind of
    // component, 0 and 63 included.
    ASSERT_EQ(target[0], 0);
    ASSERT_EQ(target[2], 63);
    DacHistory graphics{0x13, {}};
    std::vector<uint32_t> shownColour5;
    fixture::RunOptions options = slowBios(90);
    options.onRetrace = [&](pc::VirtualPc& machine, const pc::ScanOutImage& image) {
        graphics.record(machine);
        // Picture pixel (5, 0) has colour 5; the image shows it on scan lines 0 and 1.
        if (machine.vga().mode == 0x13 && (shownColour5.empty() || shownColour5.back() != image.pixels[5]))
            shownColour5.push_back(image.pixels[5]);
    };
    const fixture::Run run = fixture::runShow(show, options);

    // The mode's default palette, black, then the 64 fade-in steps, of which the last adds nothing.
    const auto black = std::find(graphics.states.begin(), graphics.states.end(), Dac{});
    ASSERT_NE(black, graphics.states.end());
    ASSERT_EQ(graphics.states.end() - black, 64);
    for (unsigned step = 1; step <= 63; ++step)
        ASSERT_EQ(black[step], fadedIn(target, step)) << "fade-in step " << step;
    for (unsigned i = 0; i < paletteBytes; ++i) {
        if (target[i] != 0) {
            EXPECT_EQ(black[1][i], 1) << "component " << i << " after the first step";
        }
    }

    EXPECT_EQ(0, std::memcmp(run.pc->vga().dac.entries.data(), target, paletteBytes));
    EXPECT_EQ(0, std::memcmp(run.data().fadePalette, target, paletteBytes));
    EXPECT_EQ(0, std::memcmp(run.data().fadeTarget, target, paletteBytes));
    EXPECT_TRUE(fixture::pictureShownAroundBand(run, show));
    EXPECT_EQ(run.data().fadeInSteps, 0);
    // The monitor showed colour 5 in every step of its way up: (5, 1, 58) changes for 58 steps.
    ASSERT_EQ(shownColour5.size(), 59u);
    for (unsigned step = 0; step <= 58; ++step)
        EXPECT_EQ(shownColour5[step], pc::dacEntryToRgb(&fadedIn(target, step)[5 * 3])) << "step " << step;
}

TEST(CloseFade, TakesEveryColourToBlackCycledOnesIncluded) {
    showfile::ShowImage show = fixture::plainShow();
    // A pre-show fade leaves fadeOutSteps at 0; the closing sets it to 64 again.
    show.data().preEffect = 2;
    show.data().closeEffect = 2;
    constexpr uint64_t keyRetrace = 100;
    DacHistory closing{0x13, {}};
    Dac atKey{};
    fixture::RunOptions options = slowBios(400);
    options.keystrokesAt = {{keyRetrace, fixture::escKeystroke}};
    options.onRetrace = [&](pc::VirtualPc& machine, const pc::ScanOutImage& image) {
        if (image.retrace == keyRetrace - 10) {
            // Colours written through the DAC ports during the frames, as the palette
            // cycling writes them; the closing fades what the DAC holds.
            const uint8_t cycled[] = {63, 63, 63, 1, 40, 2};
            machine.out8(0x3C8, 254);
            for (uint8_t component : cycled) machine.out8(0x3C9, component);
        }
        if (image.retrace == keyRetrace) atKey = machine.vga().dac.entries;
        if (image.retrace >= keyRetrace) closing.record(machine);
    };
    const fixture::Run run = fixture::runShow(show, options);
    ASSERT_EQ(run.outcome.end, pc::RunEnd::Exited);

    EXPECT_EQ(atKey[254 * 3], 63);
    ASSERT_FALSE(closing.states.empty());
    EXPECT_EQ(closing.states[0], atKey);
    expectFadeOutSteps(closing.states, 1, atKey);
    EXPECT_EQ(closing.states.back(), Dac{});
    // A component of 63 is still lit after 62 steps and dark after 63.
    EXPECT_EQ(closing.states[62][254 * 3], 1);
    EXPECT_EQ(closing.states[63][254 * 3], 0);
    EXPECT_EQ(run.data().fadeOutSteps, 0);
    // One block read and 64 loads, about a second.
    EXPECT_NEAR(run.outcome.retraces - keyRetrace, retracesOfSlowBlockCalls(65), 1.0);
}

TEST(Fades, EndWhateverTheCounterHolds) {
    // A counter stored at 0 is not valid show data; it wraps and runs 256 steps, which end
    // where 64 would.
    for (uint8_t counter : {0, 1, 64}) {
        showfile::ShowImage show = fixture::plainShow();
        show.data().preEffect = 2;
        show.data().openEffect = 2;
        show.data().fadeOutSteps = counter;
        show.data().fadeInSteps = counter;
        const fixture::Run run = fixture::runShow(show, {.maxRetraces = 5, .settings = transition_runs::freeBios()});
        const uint8_t* target = show.picture().pictureDac;
        const Dac expected = counter == 1 ? fadedIn(target, 1) : fadedIn(target, 63);
        EXPECT_EQ(0, std::memcmp(run.pc->vga().dac.entries.data(), expected.data(), paletteBytes)) << int(counter);
        EXPECT_EQ(run.data().fadeInSteps, 0) << int(counter);
    }
}

}  // namespace
