// Which retraces an export shows at a given rate, and the spans and rates a user may name.
#include "render/frame_schedule.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/input_error.h"

namespace {

std::vector<uint64_t> scheduled(uint64_t first, uint64_t last, render::FrameRate rate) {
    render::FrameSchedule schedule(first, last, rate);
    std::vector<uint64_t> retraces;
    for (; !schedule.done(); schedule.advance()) retraces.push_back(schedule.nextRetrace());
    EXPECT_EQ(schedule.frameCount(), retraces.size());
    return retraces;
}

TEST(FrameSchedule, EachFrameShowsTheLatestRetraceByItsMoment) {
    struct Case {
        render::FrameRate rate;
        std::vector<uint64_t> retraces;
    };
    const Case cases[] = {
        {render::retraceRate, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
        {{125875, 3592}, {5, 7, 9, 11, 13}},  // every second retrace
        // 60 a second: frame k at k / 60 s, retrace 5 + floor(k * 70.086 / 60).
        {{60, 1}, {5, 6, 7, 8, 9, 10, 12, 13, 14}},
        {{50, 1}, {5, 6, 7, 9, 10, 12, 13, 14}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scheduled(5, 14, c.rate), c.retraces) << c.rate.numerator << "/" << c.rate.denominator;
}

// render's --every: every Nth retrace from the Nth on, through the last.
TEST(FrameSchedule, EveryNthRetraceUpToTheLast) {
    struct Case {
        uint64_t step, last;
        std::vector<uint64_t> retraces;
    };
    const Case cases[] = {
        {1, 5, {1, 2, 3, 4, 5}},
        {3, 10, {3, 6, 9}},
        {5, 10, {5, 10}},
        {11, 10, {}},  // no frame before the last retrace
    };
    for (const Case& c : cases) {
        render::FrameSchedule schedule = render::FrameSchedule::everyNth(c.step, c.last);
        std::vector<uint64_t> retraces;
        for (; !schedule.done(); schedule.advance()) retraces.push_back(schedule.nextRetrace());
        EXPECT_EQ(retraces, c.retraces) << c.step << " to " << c.last;
        EXPECT_EQ(schedule.frameCount(), c.retraces.size()) << c.step << " to " << c.last;
    }
    // Steps and spans near the largest retrace count neither wrap nor name a retrace twice.
    render::FrameSchedule huge = render::FrameSchedule::everyNth(UINT64_MAX / 2, UINT64_MAX);
    EXPECT_EQ(huge.frameCount(), 2u);
    huge.advance();
    EXPECT_EQ(huge.nextRetrace(), UINT64_MAX / 2 * 2);
    huge.advance();
    EXPECT_TRUE(huge.done()) << "the third lies beyond the largest count";
}

TEST(FrameSchedule, ReadsRetracesSecondsAndRates) {
    EXPECT_EQ(render::parseRetraceOrSeconds("700", "--to"), 700u);
    EXPECT_EQ(render::parseRetraceOrSeconds("0s", "--to"), 1u);
    EXPECT_EQ(render::parseRetraceOrSeconds("12s", "--to"), 842u);   // 12 x 70.086 = 841.04 retraces on
    EXPECT_EQ(render::parseRetraceOrSeconds("1.5s", "--to"), 106u);  // 105.13 on
    for (const char* bad : {"0", "", "s", "-3", "1e3", "12 s", "99999999999999999999", "1.5"})
        EXPECT_THROW(render::parseRetraceOrSeconds(bad, "--from"), InputError) << bad;

    const render::FrameRate exact = render::parseFrameRate("125875/1796", "--fps");
    EXPECT_EQ(exact.numerator, 125875u);
    EXPECT_EQ(exact.denominator, 1796u);
    const render::FrameRate decimal = render::parseFrameRate("29.97", "--fps");
    EXPECT_EQ(decimal.numerator, 2997u);
    EXPECT_EQ(decimal.denominator, 100u);
    for (const char* bad : {"0", "70.09", "71", "1/0", "abc", "-5", "60fps", "125876/1796"})
        EXPECT_THROW(render::parseFrameRate(bad, "--fps"), InputError) << bad;
}

}  // namespace
