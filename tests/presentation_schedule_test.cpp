// Which retrace each refresh of the host's screen shows: the pacing a screen's rate gets,
// and an hour of refreshes at the common rates, checked for holds, drops, evenness and drift.
#include "display/presentation_schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "pc/timing.h"

namespace {

using display::Pacing;
using display::PacingChoice;
using display::RefreshRate;
using display::Schedule;
using display::SyncRequest;

constexpr int64_t second = 1'000'000'000;
constexpr int64_t hour = 3600 * second;

int64_t retraceMoment(uint64_t retrace) {
    return static_cast<int64_t>(static_cast<unsigned __int128>(pc::retraceStartDot(retrace)) * second /
                                pc::dotsPerSecond);
}

struct ChoiceRow {
    const char* name;
    SyncRequest request;
    RefreshRate rate;
    bool blackFrames;
    Pacing pacing;
    unsigned refreshesPerRetrace;
    bool blackFramesOn;
    bool blackFramesRefused;
};

TEST(PacingChoice, FollowsWhatTheScreenCanDo) {
    const ChoiceRow rows[] = {
        {"70 Hz", SyncRequest::Auto, {70}, false, Pacing::Exact, 1, false, false},
        {"70.086 Hz, VGA timing", SyncRequest::Auto, display::showRate(), false, Pacing::Exact, 1, false, false},
        {"140 Hz", SyncRequest::Auto, {140}, false, Pacing::Exact, 2, false, false},
        {"210 Hz", SyncRequest::Auto, {210}, false, Pacing::Exact, 3, false, false},
        {"280 Hz", SyncRequest::Auto, {280}, false, Pacing::Exact, 4, false, false},
        {"60 Hz", SyncRequest::Auto, {60}, false, Pacing::Clock, 1, false, false},
        {"59.94 Hz", SyncRequest::Auto, {60000, 1001}, false, Pacing::Clock, 1, false, false},
        {"69 Hz is no multiple", SyncRequest::Auto, {69}, false, Pacing::Clock, 1, false, false},
        {"72 Hz is no multiple", SyncRequest::Auto, {72}, false, Pacing::Clock, 1, false, false},
        {"75 Hz", SyncRequest::Auto, {75}, false, Pacing::Clock, 1, false, false},
        {"120 Hz", SyncRequest::Auto, {120}, false, Pacing::Clock, 1, false, false},
        {"144 Hz", SyncRequest::Auto, {144}, false, Pacing::Clock, 1, false, false},
        {"165 Hz", SyncRequest::Auto, {165}, false, Pacing::Clock, 1, false, false},
        {"350 Hz is beyond four", SyncRequest::Auto, {350}, false, Pacing::Clock, 1, false, false},
        {"unknown rate", SyncRequest::Auto, {}, false, Pacing::Clock, 1, false, false},
        {"exact at 60 Hz: variable refresh", SyncRequest::Exact, {60}, false, Pacing::VariableRefresh, 1, false, false},
        {"exact, rate unknown", SyncRequest::Exact, {}, false, Pacing::VariableRefresh, 1, false, false},
        {"exact at 140 Hz", SyncRequest::Exact, {140}, false, Pacing::Exact, 2, false, false},
        {"clock at 70 Hz", SyncRequest::Clock, {70}, false, Pacing::Clock, 1, false, false},
        {"display at 144 Hz", SyncRequest::Display, {144}, false, Pacing::Display, 1, false, false},
        {"black frames at 140 Hz", SyncRequest::Auto, {140}, true, Pacing::Exact, 2, true, false},
        {"no black frames at 139 Hz", SyncRequest::Auto, {139}, true, Pacing::Clock, 1, false, true},
        {"no black frames on the clock at 140 Hz", SyncRequest::Clock, {140}, true, Pacing::Clock, 1, false, true},
        {"black frames at 144 Hz", SyncRequest::Auto, {144}, true, Pacing::Clock, 1, true, false},
        {"black frames at 280 Hz", SyncRequest::Auto, {280}, true, Pacing::Exact, 4, true, false},
        {"no black frames at 120 Hz", SyncRequest::Auto, {120}, true, Pacing::Clock, 1, false, true},
        {"no black frames at 70 Hz", SyncRequest::Auto, {70}, true, Pacing::Exact, 1, false, true},
        {"no black frames, rate unknown", SyncRequest::Auto, {}, true, Pacing::Clock, 1, false, true},
        {"no black frames on variable refresh",
         SyncRequest::Exact,
         {144},
         true,
         Pacing::VariableRefresh,
         1,
         false,
         true},
        {"no black frames with display sync", SyncRequest::Display, {144}, true, Pacing::Display, 1, false, true},
    };
    for (const ChoiceRow& row : rows) {
        const PacingChoice choice = display::choosePacing(row.request, row.rate, row.blackFrames);
        EXPECT_EQ(choice.pacing, row.pacing) << row.name;
        EXPECT_EQ(choice.refreshesPerRetrace, row.refreshesPerRetrace) << row.name;
        EXPECT_EQ(choice.blackFrames, row.blackFramesOn) << row.name;
        EXPECT_EQ(choice.blackFramesRefused, row.blackFramesRefused) << row.name;
    }
}

struct ScheduleRow {
    const char* name;
    SyncRequest request;
    RefreshRate rate;
    bool blackFrames;
    int64_t phase;
    // The fewest and most refreshes a retrace is shown for (0: some are dropped).
    unsigned fewest;
    unsigned most;
};

// An hour of refreshes at each rate, refresh by refresh.
TEST(PresentationSchedule, AnHourAtEachRate) {
    const ScheduleRow rows[] = {
        {"60 Hz", SyncRequest::Auto, {60}, false, 0, 0, 1},
        {"59.94 Hz, late phase", SyncRequest::Auto, {60000, 1001}, false, 7'000'000, 0, 1},
        {"70 Hz, VGA timing", SyncRequest::Auto, display::showRate(), false, 0, 1, 1},
        {"70 Hz", SyncRequest::Auto, {70}, false, 3'000'000, 1, 1},
        {"75 Hz", SyncRequest::Auto, {75}, false, 0, 1, 2},
        {"120 Hz", SyncRequest::Auto, {120}, false, -2'000'000, 1, 2},
        {"140 Hz", SyncRequest::Auto, {140}, false, 0, 2, 2},
        {"144 Hz", SyncRequest::Auto, {144}, false, 1'234'567, 2, 3},
        {"165 Hz", SyncRequest::Auto, {165}, false, 0, 2, 3},
        {"variable refresh", SyncRequest::Exact, {144}, false, 0, 1, 1},
        {"clock at 70 Hz", SyncRequest::Clock, {70}, false, 0, 0, 1},
    };
    for (const ScheduleRow& row : rows) {
        const Schedule schedule{display::choosePacing(row.request, row.rate, row.blackFrames), row.rate, row.phase};
        const bool exact = schedule.choice.pacing == Pacing::Exact;
        const int64_t end = exact ? hour * row.rate.hertz() / display::showRate().hertz() : hour;
        std::vector<unsigned> holds;
        uint64_t last = 0;
        uint64_t refresh = 0;
        uint64_t dropped = 0;
        for (;; ++refresh) {
            const display::Presentation shown = display::presentationAt(schedule, refresh);
            if (shown.nanoseconds > end) break;
            ASSERT_EQ(shown.nanoseconds, display::refreshNanoseconds(schedule, refresh)) << row.name;
            ASSERT_FALSE(shown.black) << row.name;
            if (!exact) {
                ASSERT_LE(retraceMoment(shown.retrace), shown.nanoseconds) << row.name << ": too early";
            }
            if (shown.retrace == 0) continue;
            ASSERT_GE(shown.retrace, last) << row.name << ": backwards at refresh " << refresh;
            if (shown.retrace == last) {
                ++holds.back();
            } else {
                if (last != 0) {
                    for (uint64_t skipped = last + 1; skipped < shown.retrace; ++skipped) holds.push_back(0);
                    dropped += shown.retrace - last - 1;
                }
                holds.push_back(1);
                last = shown.retrace;
            }
        }
        holds.pop_back();  // the last retrace's hold is cut short by the hour's end
        EXPECT_EQ(*std::min_element(holds.begin(), holds.end()), row.fewest) << row.name;
        EXPECT_EQ(*std::max_element(holds.begin(), holds.end()), row.most) << row.name;
        // No drift: after an hour the retrace on screen is the one the show's clock is at, as far
        // from its moment as the first was. Exact pacing on a screen that is not exactly a
        // multiple of the show's rate keeps the screen's time instead, by design.
        const display::Presentation first = display::presentationAt(schedule, 0);
        const display::Presentation final = display::presentationAt(schedule, refresh - 1);
        const display::RefreshRate show = display::showRate();
        const bool onTheShowsTime = !exact || static_cast<unsigned __int128>(row.rate.numerator) * show.denominator ==
                                                  static_cast<unsigned __int128>(schedule.choice.refreshesPerRetrace) *
                                                      show.numerator * row.rate.denominator;
        const int64_t offset = exact ? first.nanoseconds - retraceMoment(first.retrace) : 0;
        if (onTheShowsTime) {
            EXPECT_GE(final.nanoseconds - retraceMoment(final.retrace) - offset, 0) << row.name << ": drifted";
            EXPECT_LT(final.nanoseconds - retraceMoment(final.retrace) - offset, retraceMoment(2) - retraceMoment(1))
                << row.name << ": drifted";
        }
        EXPECT_GT(final.retrace, 250'000u) << row.name << ": not an hour";
        // Refreshes counted from the phase, never a rounded period added up: r x 3600 refreshes
        // of a rate r / d take exactly 3600 x d seconds.
        if (schedule.choice.pacing != Pacing::VariableRefresh) {
            EXPECT_EQ(display::refreshNanoseconds(schedule, row.rate.numerator * 3600),
                      row.phase + hour * static_cast<int64_t>(row.rate.denominator))
                << row.name;
        }
        if (schedule.choice.pacing == Pacing::VariableRefresh) {
            EXPECT_EQ(final.nanoseconds, retraceMoment(final.retrace)) << row.name << ": not at its own moment";
        }
        if (row.fewest > 0) {
            EXPECT_EQ(dropped, 0u) << row.name;
        }
    }
}

// At 60 Hz one retrace in seven is dropped; the drops come as evenly as 70.086 / 60 allows, so
// the longest run of refreshes without a drop is within one of the average run.
TEST(PresentationSchedule, DropsAtSixtyHertzAreEven) {
    for (const RefreshRate rate : {RefreshRate{60}, RefreshRate{60000, 1001}, RefreshRate{50}}) {
        const Schedule schedule{display::choosePacing(SyncRequest::Auto, rate, false), rate, 0};
        std::vector<uint64_t> runs;
        uint64_t run = 0;
        uint64_t last = display::presentationAt(schedule, 0).retrace;
        const uint64_t refreshes = static_cast<uint64_t>(600 * rate.hertz());
        for (uint64_t refresh = 1; refresh < refreshes; ++refresh) {
            const uint64_t retrace = display::presentationAt(schedule, refresh).retrace;
            ++run;
            if (retrace > last + 1) {
                runs.push_back(run);
                run = 0;
            }
            last = retrace;
        }
        runs.erase(runs.begin());  // the first run began before the count did
        ASSERT_GT(runs.size(), 100u) << rate.hertz();
        const double average = rate.hertz() / (display::showRate().hertz() - rate.hertz());
        EXPECT_LE(*std::max_element(runs.begin(), runs.end()), average + 1) << rate.hertz() << " Hz";
        EXPECT_GE(*std::min_element(runs.begin(), runs.end()), average - 1) << rate.hertz() << " Hz";
    }
}

struct BlackRow {
    const char* name;
    RefreshRate rate;
    SyncRequest request;
};

// Every retrace is shown on exactly one refresh, every other refresh is black, and no two
// pictures come without a black refresh between them.
TEST(PresentationSchedule, BlackFramesBetweenRetraces) {
    const BlackRow rows[] = {
        {"140 Hz", {140}, SyncRequest::Auto}, {"144 Hz", {144}, SyncRequest::Auto},
        {"165 Hz", {165}, SyncRequest::Auto}, {"240 Hz", {240}, SyncRequest::Auto},
        {"280 Hz", {280}, SyncRequest::Auto}, {"clock at 141 Hz", {141}, SyncRequest::Clock},
    };
    for (const BlackRow& row : rows) {
        const Schedule schedule{display::choosePacing(row.request, row.rate, true), row.rate, 0};
        ASSERT_TRUE(schedule.choice.blackFrames) << row.name;
        uint64_t next = 1;
        bool lastBlack = true;
        for (uint64_t refresh = 0; refresh < 20000; ++refresh) {
            const display::Presentation shown = display::presentationAt(schedule, refresh);
            if (shown.black) {
                lastBlack = true;
                continue;
            }
            ASSERT_TRUE(lastBlack) << row.name << ": two pictures in a row at refresh " << refresh;
            ASSERT_EQ(shown.retrace, next) << row.name << ": refresh " << refresh;
            ++next;
            lastBlack = false;
        }
        const double retraces = schedule.choice.pacing == Pacing::Exact
                                    ? 20000.0 / schedule.choice.refreshesPerRetrace
                                    : 20000 * display::showRate().hertz() / row.rate.hertz();
        // The first retrace comes 13 ms into the run, so a retrace fewer may be due.
        EXPECT_NEAR(static_cast<double>(next - 1), retraces, 2.0) << row.name;
    }
}

// The first refresh at or after a moment, for fixed rates, variable refresh and a phase on
// either side of the show's start.
TEST(PresentationSchedule, FirstRefreshAtOrAfterAMoment) {
    const Schedule schedules[] = {
        {display::choosePacing(SyncRequest::Auto, {60}, false), {60}, 0},
        {display::choosePacing(SyncRequest::Auto, {60000, 1001}, false), {60000, 1001}, -5'000'001},
        {display::choosePacing(SyncRequest::Auto, {144}, false), {144}, 3'333'333},
        {display::choosePacing(SyncRequest::Exact, {60}, false), {60}, 0},
        {display::choosePacing(SyncRequest::Exact, {60}, false), {60}, 0, 500},
    };
    for (const Schedule& schedule : schedules) {
        for (int64_t moment : {int64_t{0}, int64_t{1}, int64_t{13'092'353}, int64_t{13'092'354},
                               16'666'666 * int64_t{3}, 16'666'667 * int64_t{3}, hour + 17, 10 * hour}) {
            const uint64_t refresh = display::firstRefreshAtOrAfter(schedule, moment);
            const std::string row = std::to_string(schedule.rate.hertz()) + " Hz at " + std::to_string(moment);
            EXPECT_GE(display::refreshNanoseconds(schedule, refresh), moment) << row;
            if (refresh > 0) {
                EXPECT_LT(display::refreshNanoseconds(schedule, refresh - 1), moment) << row;
            }
        }
    }
}

// A schedule chosen again mid-run goes on from the retrace after the one on screen, where the
// screen sets the pace; on the clock the time alone decides.
TEST(PresentationSchedule, GoesOnFromTheRetraceOnScreen) {
    struct Row {
        const char* name;
        SyncRequest request;
        RefreshRate rate;
        uint64_t atRefreshZero;
        uint64_t atRefreshNine;
    };
    const Row rows[] = {
        {"exact at 70 Hz", SyncRequest::Auto, {70}, 500, 509},
        {"exact at 140 Hz", SyncRequest::Auto, {140}, 500, 504},
        {"display at 60 Hz", SyncRequest::Display, {60}, 500, 509},
        {"variable refresh", SyncRequest::Exact, {60}, 500, 509},
    };
    for (const Row& row : rows) {
        const Schedule schedule{display::choosePacing(row.request, row.rate, false), row.rate, 7 * second, 500};
        EXPECT_EQ(display::presentationAt(schedule, 0).retrace, row.atRefreshZero) << row.name;
        EXPECT_EQ(display::presentationAt(schedule, 9).retrace, row.atRefreshNine) << row.name;
    }
    const Schedule variable{display::choosePacing(SyncRequest::Exact, {60}, false), {60}, 0, 500};
    EXPECT_EQ(display::presentationAt(variable, 0).nanoseconds, retraceMoment(500));
    // On the clock, 7 s in: the retrace due by then, whatever the first retrace says.
    const Schedule clock{display::choosePacing(SyncRequest::Auto, {60}, false), {60}, 7 * second, 500};
    EXPECT_EQ(display::presentationAt(clock, 0).retrace, 490u);
}

struct TallyRow {
    const char* name;
    RefreshRate rate;
    bool blackFrames;
    // (refresh, retrace, black) in the order a window showed them.
    std::vector<std::tuple<uint64_t, uint64_t, bool>> shown;
    uint64_t dropped;
    uint64_t doubled;
};

TEST(FrameTally, CountsDropsAndHoldsBeyondThePacingsOwn) {
    const std::vector<TallyRow> rows = {
        {"70 Hz, smooth", {70}, false, {{0, 1, false}, {1, 2, false}, {2, 3, false}}, 0, 0},
        {"70 Hz, one late", {70}, false, {{0, 1, false}, {1, 1, false}, {2, 3, false}}, 1, 1},
        {"70 Hz, a refresh missed", {70}, false, {{0, 1, false}, {2, 3, false}}, 1, 1},
        {"140 Hz, two each", {140}, false, {{0, 1, false}, {1, 1, false}, {2, 2, false}, {3, 2, false}}, 0, 0},
        {"140 Hz, three of one", {140}, false, {{0, 1, false}, {1, 1, false}, {2, 1, false}, {3, 2, false}}, 0, 1},
        {"60 Hz, the clock's own drop", {60}, false, {{0, 1, false}, {1, 2, false}, {2, 4, false}}, 1, 0},
        {"144 Hz, three is a hold", {144}, false, {{0, 1, false}, {1, 1, false}, {2, 1, false}, {3, 2, false}}, 0, 1},
        {"140 Hz black frames", {140}, true, {{0, 1, false}, {1, 0, true}, {2, 2, false}, {3, 0, true}}, 0, 0},
        {"140 Hz black frame missed", {140}, true, {{0, 1, false}, {2, 2, false}}, 0, 1},
        {"not yet started", {60}, false, {{0, 0, false}, {1, 0, false}, {2, 1, false}, {3, 2, false}}, 0, 0},
    };
    for (const TallyRow& row : rows) {
        const Schedule schedule{display::choosePacing(SyncRequest::Auto, row.rate, row.blackFrames), row.rate, 0};
        display::FrameTally tally(schedule);
        for (const auto& [refresh, retrace, black] : row.shown) tally.shown(refresh, retrace, black);
        EXPECT_EQ(tally.dropped(), row.dropped) << row.name;
        EXPECT_EQ(tally.doubled(), row.doubled) << row.name;
    }
}

}  // namespace
