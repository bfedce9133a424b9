#pragma once
// Which retraces an exported run shows, and when: output frames at a steady rate, each the
// image of the latest retrace that had started by the frame's moment, none blended.
#include <cstdint>
#include <string>

namespace render {

// Frames a second as a fraction.
struct FrameRate {
    uint64_t numerator = 0;
    uint64_t denominator = 1;
};

// The display's own rate, 25.175 MHz over 800 x 449 dots: 70.086 retraces a second.
constexpr FrameRate retraceRate{125875, 1796};

// "60", "35.04", "125875/3592": above 0 and at most the retrace rate. Faults name the option.
FrameRate parseFrameRate(const std::string& text, const std::string& option);
// A retrace number ("700", counted from 1) or a moment of the run in seconds ("12s",
// "1.5s"), which names the retrace nearest to it.
uint64_t parseRetraceOrSeconds(const std::string& text, const std::string& option);

// The retrace of every output frame from first to last (both included), in order.
class FrameSchedule {
public:
    FrameSchedule(uint64_t first, uint64_t last, FrameRate rate);
    // Every `step`th retrace up to `last`: step, 2 x step, and so on.
    static FrameSchedule everyNth(uint64_t step, uint64_t last);

    bool done() const { return beyondTheLargest_ || nextRetrace_ > last_; }
    uint64_t frame() const { return frame_; }
    uint64_t nextRetrace() const { return nextRetrace_; }
    void advance();
    // The frames the whole span holds.
    uint64_t frameCount() const;
    uint64_t first() const { return first_; }
    uint64_t last() const { return last_; }
    // The span ends elsewhere; never before the first retrace.
    void setLast(uint64_t last) { last_ = last < first_ ? first_ : last; }

private:
    uint64_t retraceOfFrame(uint64_t frame) const;

    uint64_t first_, last_;
    FrameRate rate_;
    // Retraces this far apart, where not 0; the rate's otherwise.
    uint64_t step_ = 0;
    // The next frame's retrace lies beyond the largest count, so beyond any last retrace.
    bool beyondTheLargest_ = false;
    uint64_t frame_ = 0;
    uint64_t nextRetrace_;
};

}  // namespace render
