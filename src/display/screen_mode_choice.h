#pragma once
// Which of a screen's modes to switch to for a wanted refresh rate (70 Hz, to show each of
// the PC's retraces once): one at the rate or the nearest above it, at the desktop's size
// where the screen has one, so the picture keeps its sharpness.
#include <optional>
#include <span>

namespace display {

struct ScreenMode {
    int width = 0;
    int height = 0;
    // Whole hertz as the screen reports them; 0 when unknown.
    int hertz = 0;
};

// The index of the mode to switch to, or none when no mode runs at hertz - 0.5 or faster.
// Among those, the rate nearest the wanted one wins, then the desktop's size, then the size
// nearest it.
std::optional<size_t> chooseScreenMode(std::span<const ScreenMode> modes, ScreenMode desktop, int hertz);

}  // namespace display
