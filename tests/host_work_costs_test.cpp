// The player's own work that the host machine charges at DOSBox's pace (pc::BiosCosts): each
// cost moves its own moment of the show by the time it names, and no other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>

#include "pc/timing.h"
#include "show_fixture.h"

namespace {

// The plain show's band: 19 rows of 320 columns.
constexpr uint64_t bandPixels = 19 * 320;
// A frame in nanoseconds, to one nanosecond below.
constexpr uint64_t frameNanoseconds = pc::dotsPerFrame * 1'000'000'000 / pc::dotsPerSecond;

// The moments of a run the costs move, as retraces.
struct Moments {
    std::optional<uint64_t> graphicsMode;  // the first retrace in mode 0x13
    std::optional<uint64_t> bandDrawn;     // the first retrace whose frame memory holds the band
    uint64_t end = 0;                      // the run's last retrace
};

Moments momentsOf(const showfile::ShowImage& show, const pc::BiosCosts& costs) {
    Moments moments;
    fixture::RunOptions options{.maxRetraces = 600, .keystrokesAt = {{200, fixture::escKeystroke}}};
    options.settings.biosCosts = costs;
    const uint8_t* picture = show.picture().picturePixels;
    options.onRetrace = [&](pc::VirtualPc& pc, const pc::ScanOutImage& image) {
        if (pc.vga().mode != 0x13) return;
        if (!moments.graphicsMode) moments.graphicsMode = image.retrace;
        const uint8_t* frame = pc.memory().at(pc::frameMemoryLinear);
        if (!moments.bandDrawn && !std::equal(picture, picture + screenBytes, frame) &&
            std::equal(picture, picture + 90 * screenWidth, frame))
            moments.bandDrawn = image.retrace;
    };
    moments.end = fixture::runShow(show, options).outcome.retraces;
    return moments;
}

uint64_t perUnit(uint64_t frames, uint64_t units) {
    return frames * frameNanoseconds / units;
}

TEST(HostWorkCosts, EachCostMovesItsOwnMomentByItsTime) {
    showfile::ShowImage fading = fixture::plainShow();
    fading.data().preEffect = 2;
    fading.data().closeEffect = 2;
    const pc::BiosCosts free{};
    const Moments before = momentsOf(fading, free);
    ASSERT_TRUE(before.graphicsMode && before.bandDrawn);

    struct Case {
        const char* name;
        std::function<void(pc::BiosCosts&)> cost;
        // Retraces each moment moves by, at least; the phase of the retrace may add one.
        uint64_t graphicsMode, bandDrawn, end;
    };
    const Case cases[] = {
        // 64 pre-show loads of 256 entries, 6 frames more in all; the key at retrace 200 then
        // ends the show where it did, and the closing's 64 loads take what they took.
        {"pre-show loads", [](pc::BiosCosts& c) {
             c.preShowDacBlockNanosecondsPerEntry = c.dacBlockNanosecondsPerEntry + perUnit(6, 64 * 256);
         }, 6, 6, 0},
        // A pre-show cost below the load's own is no discount.
        {"pre-show loads cheaper than the rest",
         [](pc::BiosCosts& c) { c.preShowDacBlockNanosecondsPerEntry = c.dacBlockNanosecondsPerEntry / 2; }, 0, 0, 0},
        // The set-up, 5 frames: the picture stands that much longer before the band's first
        // frame; the key then finds the loop 5 frames on.
        {"band set-up", [](pc::BiosCosts& c) { c.bandSetUpNanosecondsPerPixel = perUnit(5, bandPixels); }, 0, 5, 0},
        // The show's last frame, 3 frames: charged once, when the key is taken, so the
        // closing alone moves.
        {"last band frame", [](pc::BiosCosts& c) { c.bandFrameNanosecondsPerPixel = perUnit(3, bandPixels); }, 0, 0,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc::BiosCosts costs = free;
        c.cost(costs);
        const Moments after = momentsOf(fading, costs);
        ASSERT_TRUE(after.graphicsMode && after.bandDrawn);
        const auto moved = [](uint64_t was, uint64_t is, uint64_t by) { return is == was + by || is == was + by + 1; };
        EXPECT_TRUE(moved(*before.graphicsMode, *after.graphicsMode, c.graphicsMode))
            << *before.graphicsMode << " -> " << *after.graphicsMode;
        EXPECT_TRUE(moved(*before.bandDrawn, *after.bandDrawn, c.bandDrawn))
            << *before.bandDrawn << " -> " << *after.bandDrawn;
        EXPECT_TRUE(moved(before.end, after.end, c.end)) << before.end << " -> " << after.end;
    }
}

// The band's set-up is charged by the band's size: a band of no rows costs nothing.
TEST(HostWorkCosts, BandSetUpScalesWithTheBand) {
    showfile::ShowImage tall = fixture::plainShow();
    showfile::ShowImage none = fixture::plainShow();
    none.data().glyphHeight = 0;
    pc::BiosCosts costs{};
    costs.bandSetUpNanosecondsPerPixel = perUnit(4, bandPixels);
    const Moments tallFree = momentsOf(tall, {}), tallCharged = momentsOf(tall, costs);
    EXPECT_GE(*tallCharged.bandDrawn, *tallFree.bandDrawn + 4);
    EXPECT_EQ(momentsOf(none, {}).end, momentsOf(none, costs).end);
}

// The host's defaults carry DOSBox's pace; the PC's own leave the player's work free.
TEST(HostWorkCosts, HostDefaultsChargeTheWorkThePcsOwnDoNot) {
    const pc::BiosCosts pcOwn = pc::PcSettings{}.biosCosts;
    EXPECT_EQ(pcOwn.preShowDacBlockNanosecondsPerEntry, 0u);
    EXPECT_EQ(pcOwn.bandSetUpNanosecondsPerPixel, 0u);
    EXPECT_EQ(pcOwn.bandFrameNanosecondsPerPixel, 0u);
    const pc::BiosCosts host = host::defaultSettings().biosCosts;
    EXPECT_GT(host.preShowDacBlockNanosecondsPerEntry, host.dacBlockNanosecondsPerEntry);
    EXPECT_GT(host.bandSetUpNanosecondsPerPixel, 0u);
    EXPECT_GT(host.bandFrameNanosecondsPerPixel, 0u);
}

}  // namespace
