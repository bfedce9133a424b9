#pragma once
// Which of the PC's retraces each refresh of the host's screen shows. The PC's display runs
// at 25 175 000 / 359 200 Hz (70.086 frames a second); a screen at 70 Hz or a whole multiple
// of it shows every retrace for the same number of refreshes, any other fixed rate must drop
// or hold some, and a screen of variable refresh waits for each retrace's own moment. The
// decision is pure arithmetic on exact fractions of absolute times, never on summed periods,
// so that an hour of show at 60 Hz ends on the retrace due at that hour.
#include <cstdint>

namespace display {

// A rate in hertz as an exact fraction (60000 / 1001 for NTSC's 59.94 Hz); 0 when unknown.
struct RefreshRate {
    uint64_t numerator = 0;
    uint64_t denominator = 1;

    bool known() const { return numerator != 0 && denominator != 0; }
    double hertz() const { return known() ? static_cast<double>(numerator) / static_cast<double>(denominator) : 0.0; }
};

// The PC's own rate: 25 175 000 / 359 200 = 125 875 / 1796 Hz.
RefreshRate showRate();

// How the presents are paced:
// - Exact: the screen runs at n x 70 Hz; each retrace is shown for n refreshes, the screen's
//   refreshes are the show's clock (a 70.000 Hz screen plays 0.12 % slow, nothing dropped).
// - VariableRefresh: each retrace is presented at its own moment and the screen refreshes then.
// - Clock: the PC's clock; each refresh shows the newest retrace due by its moment, so drops
//   (below 70 Hz) or holds (above) come as evenly as the ratio of the rates allows.
// - Display: one retrace per refresh, whatever the rate: smooth, at the screen's speed.
enum class Pacing { Exact, VariableRefresh, Clock, Display };

// What the user asked for; Auto picks by the screen's rate.
enum class SyncRequest { Auto, Exact, Clock, Display };

struct PacingChoice {
    Pacing pacing = Pacing::Clock;
    // Exact pacing: the refreshes each retrace is shown for (1 at 70 Hz, 2 at 140 Hz).
    unsigned refreshesPerRetrace = 1;
    // Black-frame insertion: each retrace shown on one refresh, black on the rest until the next.
    bool blackFrames = false;
    // Black frames were asked for but cannot be had: the screen is slower than 140 Hz, its rate
    // is unknown, or the pacing leaves no refresh free (variable refresh, display sync).
    bool blackFramesRefused = false;
};

// The whole multiple of 70.086 Hz the rate is (within 0.4 %, which takes in the 70, 140, 210
// and 280 that a screen reports in whole hertz), or 0 when it is none of 1 to 4.
unsigned multipleOfShowRate(RefreshRate rate);

// The pacing for a screen of the given rate (unknown: RefreshRate{}). Exact asked for on a
// screen of no multiple is taken to mean a screen of variable refresh.
PacingChoice choosePacing(SyncRequest request, RefreshRate rate, bool blackFramesWanted);

// The screen's refreshes: refresh 0 starts phaseNanoseconds after the show's dot 0 (negative
// when it came before), each next one period later, exactly. Where the screen's refreshes set
// the pace (exact, display, variable refresh), refresh 0 shows firstRetrace: a schedule
// chosen again for a screen of another rate goes on from the retrace on screen.
struct Schedule {
    PacingChoice choice;
    RefreshRate rate;
    int64_t phaseNanoseconds = 0;
    uint64_t firstRetrace = 1;
};

struct Presentation {
    // The retrace on screen, counted from 1; 0 while no retrace is due yet.
    uint64_t retrace = 0;
    // A black frame in place of the picture.
    bool black = false;
    // When the refresh starts, in nanoseconds of the show's clock, rounded down.
    int64_t nanoseconds = 0;
};

// The moment refresh n starts. Under variable refresh, refresh n is retrace firstRetrace + n's
// moment.
int64_t refreshNanoseconds(const Schedule& schedule, uint64_t refresh);
// The first refresh that starts at or after the given moment.
uint64_t firstRefreshAtOrAfter(const Schedule& schedule, int64_t nanoseconds);
// What refresh n shows.
Presentation presentationAt(const Schedule& schedule, uint64_t refresh);

// Counts, refresh by refresh, the retraces never shown and the refreshes that held a retrace
// longer than the pacing's shortest hold (a frame shown twice where the others are shown once).
class FrameTally {
public:
    explicit FrameTally(const Schedule& schedule);

    // Counts on under a schedule chosen again, whose refreshes start again from 0.
    void follow(const Schedule& schedule);

    // The refresh's number and the retrace it showed (black frames are not counted as shown).
    // Refreshes left out since the last call held what was on screen.
    void shown(uint64_t refresh, uint64_t retrace, bool black);

    uint64_t dropped() const { return dropped_; }
    uint64_t doubled() const { return doubled_; }

private:
    unsigned shortestHold_;
    bool started_ = false;
    uint64_t lastRefresh_ = 0;
    uint64_t lastRetrace_ = 0;
    unsigned hold_ = 0;
    uint64_t dropped_ = 0;
    uint64_t doubled_ = 0;
};

}  // namespace display
