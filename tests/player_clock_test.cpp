// The live player's clock: retrace moments as exact fractions of 25 175 000 / 359 200 Hz.
#include <gtest/gtest.h>

#include "frontend/show_clock.h"
#include "pc/timing.h"

namespace {

constexpr uint64_t second = 1'000'000'000;

TEST(PlayerClock, WholeCyclesOfTheRateLandOnWholeSeconds) {
    // 125 875 retraces take exactly 1796 seconds; summing 14.27 ms steps would not stay there.
    for (uint64_t cycles : {1ull, 10ull, 1000ull, 100000ull}) {
        const uint64_t first = frontend::retraceDueNanoseconds(1);
        EXPECT_EQ(frontend::retraceDueNanoseconds(1 + 125875 * cycles) - first, 1796 * second * cycles)
            << cycles << " cycles";
    }
}

TEST(PlayerClock, FirstRetracesComeAtTheirDots) {
    // The first retrace starts 412 lines into the run: 329 600 dots, 13.092 ms.
    EXPECT_EQ(frontend::retraceDueNanoseconds(1), 13'092'353u);
    // Seventy frames later, 25 473 600 dots: rounded down once, not seventy times.
    EXPECT_EQ(frontend::retraceDueNanoseconds(71), 1'011'860'973u);
    EXPECT_EQ(frontend::nanosecondsAtDot(pc::dotsPerSecond * 3600), 3600 * second);
}

}  // namespace
