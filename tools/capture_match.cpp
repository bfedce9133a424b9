#include "capture_match.h"

#include <algorithm>

#include "pc/vga/dac_colour.h"

namespace capture {

std::string frameKey(std::span<const uint8_t> indices, std::span<const uint8_t> rgb8Palette) {
    std::string key(indices.begin(), indices.end());
    key.resize(framePixels + 256 * 3, '\0');
    for (size_t i = 0; i < rgb8Palette.size() && i < 256 * 3; ++i)
        key[framePixels + i] = static_cast<char>(pc::narrowToDacComponent(rgb8Palette[i]));
    return key;
}

double CaptureSummary::showFramesPerSecond(double captureRate) const {
    if (distinct < 2 || lastAt == firstAt) return 0;
    return static_cast<double>(lastRetrace - firstRetrace) * captureRate / static_cast<double>(lastAt - firstAt);
}

void CaptureMatcher::addRendered(uint64_t retrace, std::string key) {
    std::vector<uint64_t>& retraces = rendered_[std::move(key)];
    retraces.insert(std::upper_bound(retraces.begin(), retraces.end(), retrace), retrace);
}

std::optional<uint64_t> CaptureMatcher::addCaptured(const std::string& key) {
    const uint64_t at = summary_.captured++;
    const auto found = rendered_.find(key);
    if (found == rendered_.end()) return std::nullopt;
    const std::vector<uint64_t>& retraces = found->second;
    auto pick = retraces.begin();
    if (previous_) {
        pick = std::lower_bound(retraces.begin(), retraces.end(), *previous_);
        if (pick == retraces.end()) {
            ++summary_.backwards;
            pick = retraces.end() - 1;
        }
    }
    const uint64_t retrace = *pick;
    previous_ = retrace;
    ++summary_.matched;
    if (seen_.insert(retrace).second) {
        ++summary_.distinct;
        if (summary_.distinct == 1 || retrace < summary_.firstRetrace) {
            summary_.firstRetrace = retrace;
            summary_.firstAt = at;
        }
        if (summary_.distinct == 1 || retrace > summary_.lastRetrace) {
            summary_.lastRetrace = retrace;
            summary_.lastAt = at;
        }
    }
    return retrace;
}

}  // namespace capture
