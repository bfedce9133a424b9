// The window's loop against a simulated screen: its refreshes at the screen's true rate,
// which SDL reports rounded to whole hertz, presents that vsync holds back to the next
// refresh with a little jitter of the host, or that return at once. The tracker must lock to
// the screen so that exact pacing shows one new retrace at every refresh, for minutes.
#include "display/refresh_tracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using display::Pacing;
using display::RefreshRate;
using display::Schedule;
using display::SyncRequest;

constexpr int64_t millisecond = 1'000'000;
constexpr int64_t second = 1000 * millisecond;

struct SimulatedScreen {
    RefreshRate trueRate;
    int64_t firstRefresh;
    bool vsync;

    int64_t refreshAt(int64_t k) const {
        return firstRefresh + static_cast<int64_t>(static_cast<__int128>(k) * second * trueRate.denominator /
                                                   static_cast<__int128>(trueRate.numerator));
    }
    // The index of the first refresh at or after the moment.
    int64_t refreshIndexAtOrAfter(int64_t moment) const {
        int64_t k = static_cast<int64_t>(static_cast<__int128>(moment - firstRefresh) * trueRate.numerator /
                                         (static_cast<__int128>(second) * trueRate.denominator));
        while (refreshAt(k) < moment) ++k;
        while (k > 0 && refreshAt(k - 1) >= moment) --k;
        return k;
    }
};

// What reached the screen: at which of its refreshes, which retrace.
struct Shown {
    int64_t screenRefresh;
    uint64_t retrace;
};

struct PlayedRun {
    std::vector<Shown> shown;
    double measuredHertz;
};

// The window's loop: the next refresh, a sleep to its moment, a present of the retrace it
// shows when that differs from the one on screen. `stallAt` stalls the host once for 3 s.
PlayedRun play(Schedule schedule, const SimulatedScreen& screen, int64_t duration, int64_t stallAt = -1) {
    display::RefreshTracker tracker(schedule);
    PlayedRun run;
    int64_t now = 0;
    uint64_t onScreen = 0;
    uint32_t noise = 12345;
    while (now < duration) {
        if (stallAt >= 0 && now >= stallAt) {
            now += 3 * second;
            stallAt = -1;
        }
        const uint64_t refresh = tracker.nextRefresh(now);
        const display::Presentation wanted = display::presentationAt(schedule, refresh);
        now = std::max(now, wanted.nanoseconds);
        if (wanted.retrace == onScreen) continue;
        // The host's own jitter: up to 1.5 ms late for the present, 2 ms to draw it.
        noise = noise * 1103515245 + 12345;
        const int64_t called = now + (noise >> 16) % 1500 * 1000;
        const int64_t drawn = called + 2 * millisecond;
        const int64_t index = screen.refreshIndexAtOrAfter(drawn);
        const int64_t returned = screen.vsync ? screen.refreshAt(index) + (noise >> 8) % 300 * 1000 : drawn;
        tracker.presented(refresh, called, returned);
        run.shown.push_back({index, wanted.retrace});
        onScreen = wanted.retrace;
        now = returned + 100'000;
    }
    run.measuredHertz = tracker.measuredHertz();
    return run;
}

struct LockRow {
    const char* name;
    RefreshRate trueRate;
    RefreshRate reported;
    int64_t firstRefresh;
};

// Exact pacing on a screen SDL reports in whole hertz: after a second to lock in, every
// retrace reaches its own refresh (or its own pair at 140 Hz), none twice and none skipped.
TEST(RefreshTracker, LocksExactPacingToTheScreensOwnRefreshes) {
    const LockRow rows[] = {
        {"70.086 Hz reported as 70", display::showRate(), {70}, 3 * millisecond},
        {"70.000 Hz", {70}, {70}, 11 * millisecond},
        {"69.98 Hz reported as 70", {6998, 100}, {70}, 0},
        {"140.17 Hz reported as 140", {2 * 125875, 1796}, {140}, 5 * millisecond},
    };
    for (const LockRow& row : rows) {
        const Schedule schedule{display::choosePacing(SyncRequest::Auto, row.reported, false), row.reported};
        ASSERT_EQ(schedule.choice.pacing, Pacing::Exact) << row.name;
        const unsigned hold = schedule.choice.refreshesPerRetrace;
        const SimulatedScreen screen{row.trueRate, row.firstRefresh, true};
        const PlayedRun run = play(schedule, screen, 300 * second);
        size_t faults = 0;
        size_t checked = 0;
        for (size_t i = 1; i < run.shown.size(); ++i) {
            if (run.shown[i].screenRefresh < static_cast<int64_t>(row.trueRate.hertz())) continue;
            ++checked;
            const int64_t refreshes = run.shown[i].screenRefresh - run.shown[i - 1].screenRefresh;
            const int64_t retraces = static_cast<int64_t>(run.shown[i].retrace - run.shown[i - 1].retrace);
            if (refreshes != hold || retraces != 1) ++faults;
        }
        EXPECT_GT(checked, 20000u) << row.name;
        EXPECT_EQ(faults, 0u) << row.name;
        EXPECT_NEAR(run.measuredHertz, row.trueRate.hertz(), 0.01) << row.name;
    }
}

// On the clock at 59.94 Hz reported as 60: the drops stay as even as the schedule's, each
// refresh showing the newest retrace due half a refresh before it.
TEST(RefreshTracker, KeepsTheClocksDropsEvenOnARoundedRate) {
    const Schedule schedule{display::choosePacing(SyncRequest::Auto, {60}, false), {60}};
    const SimulatedScreen screen{{60000, 1001}, 7 * millisecond, true};
    const PlayedRun run = play(schedule, screen, 120 * second);
    std::vector<int64_t> runs;
    int64_t since = -1;
    for (size_t i = 1; i < run.shown.size(); ++i) {
        EXPECT_EQ(run.shown[i].screenRefresh, run.shown[i - 1].screenRefresh + 1) << "a refresh missed at " << i;
        const uint64_t step = run.shown[i].retrace - run.shown[i - 1].retrace;
        ASSERT_GE(step, 1u);
        ASSERT_LE(step, 2u);
        if (step == 2 && run.shown[i].screenRefresh > 120) {
            if (since >= 0) runs.push_back(run.shown[i].screenRefresh - since);
            since = run.shown[i].screenRefresh;
        }
    }
    ASSERT_GT(runs.size(), 1000u);
    const double average = 59.94 / (display::showRate().hertz() - 59.94);
    EXPECT_LE(*std::max_element(runs.begin(), runs.end()), average + 1);
    EXPECT_GE(*std::min_element(runs.begin(), runs.end()), average - 1);
    EXPECT_NEAR(run.measuredHertz, 59.94, 0.01);
}

// Without vsync the loop's own sleeps pace it at the reported rate; a stall of the host of
// three seconds leaves the show where it stood, as the show's clock does.
TEST(RefreshTracker, PacesItselfWithoutVsyncAndGoesOnAfterAStall) {
    const Schedule schedule{display::choosePacing(SyncRequest::Auto, {70}, false), {70}};
    const SimulatedScreen screen{{70}, 0, false};
    const PlayedRun run = play(schedule, screen, 20 * second, 10 * second);
    EXPECT_EQ(run.measuredHertz, 0);
    size_t skipped = 0;
    for (size_t i = 1; i < run.shown.size(); ++i) skipped += run.shown[i].retrace != run.shown[i - 1].retrace + 1;
    EXPECT_EQ(skipped, 0u);
    // 20 s of host time, 3 of them stalled: 17 s of refreshes at 70 Hz.
    EXPECT_NEAR(static_cast<double>(run.shown.size()), 17 * 70, 3);
}

}  // namespace
