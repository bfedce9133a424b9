#include "display/screen_mode_choice.h"

#include <cstdlib>
#include <tuple>

namespace display {

std::optional<size_t> chooseScreenMode(std::span<const ScreenMode> modes, ScreenMode desktop, int hertz) {
    std::optional<size_t> best;
    // Smaller is better: the distance of the rate, a size other than the desktop's, the
    // distance of the size.
    std::tuple<int, bool, long> bestRank;
    for (size_t i = 0; i < modes.size(); ++i) {
        const ScreenMode& mode = modes[i];
        // A rate reported in whole hertz: 70 for 69.5 to 70.5.
        if (mode.hertz <= 0 || 2 * mode.hertz < 2 * hertz - 1) continue;
        const long area = static_cast<long>(mode.width) * mode.height;
        const long desktopArea = static_cast<long>(desktop.width) * desktop.height;
        const std::tuple<int, bool, long> rank{std::abs(mode.hertz - hertz),
                                               mode.width != desktop.width || mode.height != desktop.height,
                                               std::labs(area - desktopArea)};
        if (!best || rank < bestRank) {
            best = i;
            bestRank = rank;
        }
    }
    return best;
}

}  // namespace display
