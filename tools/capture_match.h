#pragma once
// Which frames of a show a video capture saw: each captured frame is looked up, by its exact
// indices and palette, among the frames retrace rendered of the same show, one per retrace.
// In the frame loop a rendered retrace number counts show frames (the render draws one every
// retrace), so the rendered numbers a capture runs through, against the capture's own clock,
// give the show frames another machine drew per second.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace capture {

constexpr unsigned frameWidth = 320, frameHeight = 200;
constexpr unsigned framePixels = frameWidth * frameHeight;

// A frame as compared: its 64000 indices, then the 256 palette entries as the DAC holds them,
// six bits a component (red, green, blue). Eight-bit palettes are narrowed by their top six
// bits, which undoes any widening that repeats the top bits below.
std::string frameKey(std::span<const uint8_t> indices, std::span<const uint8_t> rgb8Palette);

struct CaptureSummary {
    uint64_t captured = 0;   // frames in the capture
    uint64_t matched = 0;    // of those, frames equal to a rendered one
    uint64_t distinct = 0;   // rendered frames seen
    uint64_t backwards = 0;  // matches only found before the previous match (should stay 0)
    // The first and last rendered retrace seen, and where in the capture each first appeared.
    uint64_t firstRetrace = 0, lastRetrace = 0;
    uint64_t firstAt = 0, lastAt = 0;

    // Show frames a second between the first appearances of the first and the last frame
    // seen, at `captureRate` captured frames a second; 0 when fewer than two were seen.
    double showFramesPerSecond(double captureRate) const;
};

class CaptureMatcher {
public:
    void addRendered(uint64_t retrace, std::string key);
    // Matches the next captured frame. Among equal rendered frames (a still picture gives
    // several) it takes the earliest not before the previous match, so time runs forward.
    std::optional<uint64_t> addCaptured(const std::string& key);
    const CaptureSummary& summary() const { return summary_; }

private:
    std::unordered_map<std::string, std::vector<uint64_t>> rendered_;  // retraces in rising order
    std::unordered_set<uint64_t> seen_;
    std::optional<uint64_t> previous_;
    CaptureSummary summary_;
};

}  // namespace capture
