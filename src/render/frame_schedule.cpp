#include "render/frame_schedule.h"

#include <charconv>

#include "common/input_error.h"
#include "pc/timing.h"

namespace render {

namespace {

// Digits with an optional fraction, as numerator over a power of ten.
bool parseDecimal(std::string_view text, FrameRate& value) {
    const size_t point = text.find('.');
    std::string digits(text.substr(0, point));
    uint64_t denominator = 1;
    if (point != std::string_view::npos) {
        const std::string_view fraction = text.substr(point + 1);
        if (fraction.empty() || fraction.size() > 6) return false;
        digits += fraction;
        for (size_t i = 0; i < fraction.size(); ++i) denominator *= 10;
    }
    if (digits.empty() || digits.size() > 12 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    uint64_t numerator = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), numerator);
    value = FrameRate{numerator, denominator};
    return true;
}

bool parseWhole(std::string_view text, uint64_t& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc{} && result.ptr == text.data() + text.size();
}

// a / b < c / d, exactly.
bool below(FrameRate a, FrameRate b) {
    return static_cast<unsigned __int128>(a.numerator) * b.denominator <
           static_cast<unsigned __int128>(b.numerator) * a.denominator;
}

}  // namespace

FrameRate parseFrameRate(const std::string& text, const std::string& option) {
    FrameRate rate;
    const size_t slash = text.find('/');
    bool valid;
    if (slash == std::string::npos) {
        valid = parseDecimal(text, rate);
    } else {
        valid = parseWhole(std::string_view(text).substr(0, slash), rate.numerator) &&
                parseWhole(std::string_view(text).substr(slash + 1), rate.denominator) && rate.denominator != 0 &&
                rate.numerator < (uint64_t{1} << 40) && rate.denominator < (uint64_t{1} << 40);
    }
    if (!valid) throw InputError(option + " " + text + ": not a frame rate (60, 29.97 or 125875/1796)");
    if (rate.numerator == 0 || below(retraceRate, rate))
        throw InputError(option + " " + text + ": the rate must lie above 0 and at most at the display's " +
                         "70.086 retraces a second");
    return rate;
}

uint64_t parseRetraceOrSeconds(const std::string& text, const std::string& option) {
    uint64_t retrace = 0;
    if (!text.empty() && text.back() == 's') {
        FrameRate seconds;
        if (parseDecimal(std::string_view(text).substr(0, text.size() - 1), seconds)) {
            // Retrace 1 is at 0 s; the nearest retrace to the moment.
            const unsigned __int128 dots =
                static_cast<unsigned __int128>(seconds.numerator) * pc::dotsPerSecond / seconds.denominator;
            return 1 + static_cast<uint64_t>((dots + pc::dotsPerFrame / 2) / pc::dotsPerFrame);
        }
    } else if (parseWhole(text, retrace) && retrace > 0) {
        return retrace;
    }
    throw InputError(option + " " + text + ": give a retrace (1 or more) or seconds (12s, 1.5s)");
}

FrameSchedule::FrameSchedule(uint64_t first, uint64_t last, FrameRate rate)
    : first_(first), last_(last), rate_(rate), nextRetrace_(first) {}

FrameSchedule FrameSchedule::everyNth(uint64_t step, uint64_t last) {
    FrameSchedule schedule(step, last, retraceRate);
    schedule.step_ = step;
    return schedule;
}

uint64_t FrameSchedule::retraceOfFrame(uint64_t frame) const {
    if (step_ != 0) {
        const unsigned __int128 retrace = first_ + static_cast<unsigned __int128>(frame) * step_;
        return retrace > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(retrace);
    }
    // Frame k's moment is k / rate seconds after the first; the retraces there are counted
    // in dots, so the choice never drifts.
    const unsigned __int128 dots =
        static_cast<unsigned __int128>(frame) * rate_.denominator * pc::dotsPerSecond / rate_.numerator;
    return first_ + static_cast<uint64_t>(dots / pc::dotsPerFrame);
}

void FrameSchedule::advance() {
    nextRetrace_ = retraceOfFrame(++frame_);
    if (step_ != 0) beyondTheLargest_ = first_ + static_cast<unsigned __int128>(frame_) * step_ > UINT64_MAX;
}

uint64_t FrameSchedule::frameCount() const {
    if (last_ < first_) return 0;
    if (step_ != 0) return (last_ - first_) / step_ + 1;
    // The first frame past the span, by halving: frames are at least one retrace apart.
    uint64_t low = 0, high = last_ - first_ + 2;
    while (low < high) {
        const uint64_t middle = low + (high - low) / 2;
        if (retraceOfFrame(middle) > last_) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

}  // namespace render
