#pragma once
// Where the screen's refreshes fall on the show's clock, as a player learns it from its
// presents. The schedule's refresh moments are when the player presents, three quarters of a
// period before the screen refreshes: just after the refresh before, leaving the most time to
// draw. A present that vsync holds back returns at a refresh: those
// returns pull the schedule's phase to the screen's own and measure its rate. Presents that
// return at once (no vsync, as under Xvfb) leave the pace to the player's own sleeps.
#include <cstdint>
#include <optional>

#include "display/presentation_schedule.h"

namespace display {

class RefreshTracker {
public:
    // The tracker moves the schedule's phase; the schedule outlives it.
    explicit RefreshTracker(Schedule& schedule) : schedule_(schedule) {}

    // The schedule's refresh period, rounded down; 0 under variable refresh.
    int64_t period() const;
    // The measured refresh rate; 0 until vsync has held presents back for a second.
    double measuredHertz() const { return measuredHertz_; }

    // The refresh to show next, at the moment `now` (nanoseconds of the show's clock): the one
    // nearest to start no earlier than a quarter period ago, and always after the last one.
    // After a stall of the host longer than a second the show goes on from where it stood, as
    // the show's clock does, rather than racing through the refreshes that passed: the
    // schedule's phase moves on by the stall.
    uint64_t nextRefresh(int64_t now);

    // A present of the given refresh was called and returned at these moments.
    void presented(uint64_t refresh, int64_t called, int64_t returned);

private:
    Schedule& schedule_;
    std::optional<uint64_t> lastRefresh_;
    int64_t lastReturn_ = 0;
    // The gaps between held-back returns and the periods they spanned: the last 5 seconds'
    // and those since.
    int64_t earlierNanoseconds_ = 0;
    int64_t earlierPeriods_ = 0;
    int64_t measuredNanoseconds_ = 0;
    int64_t measuredPeriods_ = 0;
    int64_t publishedAt_ = 0;
    double measuredHertz_ = 0;
};

}  // namespace display
