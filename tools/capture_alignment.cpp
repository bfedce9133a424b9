#include "capture_alignment.h"

#include <algorithm>

#include "capture_match.h"

namespace capture {

uint32_t FrameIds::idOf(std::string_view key) {
    return ids_.try_emplace(key, static_cast<uint32_t>(ids_.size())).first->second;
}

namespace {

bool sameAt(std::span<const uint32_t> model, int64_t at, uint32_t frame) {
    return at >= 0 && at < static_cast<int64_t>(model.size()) && model[static_cast<size_t>(at)] == frame &&
           frame != noFrame;
}

// Whether `after` is a fade-out step of `before`: the same pixels, no palette component
// higher, one at least lower.
bool dimmedFrom(const std::string& before, const std::string& after) {
    if (before.size() != after.size() || before.compare(0, framePixels, after, 0, framePixels) != 0) return false;
    bool lower = false;
    for (size_t i = framePixels; i < after.size(); ++i) {
        const auto was = static_cast<uint8_t>(before[i]), is = static_cast<uint8_t>(after[i]);
        if (is > was) return false;
        lower = lower || is < was;
    }
    return lower;
}

}  // namespace

Agreement alignCapture(std::span<const uint32_t> captured, std::span<const uint32_t> model) {
    const auto capturedCount = static_cast<int64_t>(captured.size());
    const auto modelCount = static_cast<int64_t>(model.size());
    Agreement best;
    bool found = false;
    for (int64_t offset = -capturedCount + 1; offset < modelCount; ++offset) {
        Agreement here;
        here.offset = offset;
        for (int64_t i = 0; i < capturedCount; ++i) {
            const int64_t at = i + offset;
            if (at < 0 || at >= modelCount) continue;
            ++here.compared;
            const uint32_t frame = captured[static_cast<size_t>(i)];
            if (sameAt(model, at, frame))
                ++here.same;
            else if (sameAt(model, at - 1, frame) || sameAt(model, at + 1, frame))
                ++here.oneApart;
        }
        if (!found || here.same > best.same) best = here;
        found = true;
    }
    return best;
}

namespace {

// Whether every pixel of `frame` is as one of the candidates shows it, and its palette one
// candidate's. The band is drawn a few columns at a time, so a tear runs across rows too.
bool madeOfPixels(const std::string& frame, std::span<const std::string* const> candidates) {
    for (const std::string* candidate : candidates)
        if (candidate && candidate->size() != frame.size()) return false;
    for (size_t at = 0; at < framePixels; ++at) {
        bool found = false;
        for (const std::string* candidate : candidates) found = found || (candidate && (*candidate)[at] == frame[at]);
        if (!found) return false;
    }
    for (const std::string* candidate : candidates)
        if (candidate && frame.compare(framePixels, std::string::npos, *candidate, framePixels) == 0) return true;
    return false;
}

}  // namespace

void countTornFrames(Agreement& agreement, std::span<const std::string> captured,
                     std::span<const std::string* const> model, std::span<const std::string* const> memory) {
    const auto keyAt = [](std::span<const std::string* const> keys, int64_t at) -> const std::string* {
        return at >= 0 && at < static_cast<int64_t>(keys.size()) ? keys[static_cast<size_t>(at)] : nullptr;
    };
    for (size_t i = 0; i < captured.size(); ++i) {
        const int64_t at = static_cast<int64_t>(i) + agreement.offset;
        if (at < 0 || at >= static_cast<int64_t>(model.size())) continue;
        const std::string* around[] = {keyAt(model, at - 1),  keyAt(model, at),  keyAt(model, at + 1),
                                       keyAt(memory, at - 1), keyAt(memory, at), keyAt(memory, at + 1)};
        bool equal = false;
        for (size_t k = 0; k < 3; ++k) equal = equal || (around[k] && *around[k] == captured[i]);
        if (!equal && madeOfPixels(captured[i], around)) ++agreement.torn;
    }
}

std::optional<Fade> closingFade(std::span<const std::string> frames) {
    size_t end = frames.size();
    while (end >= 2 && !dimmedFrom(frames[end - 2], frames[end - 1])) --end;
    if (end < 2) return std::nullopt;
    size_t first = end - 1;
    while (first >= 1 && dimmedFrom(frames[first - 1], frames[first])) --first;
    return Fade{first + 1, end - first - 1};
}

double fadeStepsPerRetrace(std::span<const std::string> frames, const Fade& fade) {
    if (fade.length < 2) return 0;
    const auto brightest = [&](const std::string& frame) {
        uint8_t most = 0;
        for (size_t i = framePixels; i < frame.size(); ++i) most = std::max(most, static_cast<uint8_t>(frame[i]));
        return most;
    };
    const int fall = brightest(frames[fade.first]) - brightest(frames[fade.first + fade.length - 1]);
    return static_cast<double>(fall) / static_cast<double>(fade.length - 1);
}

std::optional<int> fadeStepsAfter(const std::string& from, const std::string& frame) {
    if (from.size() != frame.size() || frame.size() <= framePixels) return std::nullopt;
    // The components as a sorted list: the palette cycles permute entries within their
    // ranges, and the fade may start from a palette that a last cycle step rotated after the
    // frame before was shown, so the counts are taken of the list, not entry by entry.
    const auto sorted = [](const std::string& key) {
        std::vector<uint8_t> components(key.begin() + framePixels, key.end());
        std::sort(components.begin(), components.end());
        return components;
    };
    const std::vector<uint8_t> was = sorted(from), is = sorted(frame);
    const int steps = was.back() - is.back();
    if (steps < 0) return std::nullopt;
    for (size_t i = 0; i < is.size(); ++i)
        if (is[i] != std::max(was[i] - steps, 0)) return std::nullopt;
    return steps;
}

size_t fadeStartFrame(std::span<const std::string> frames, const Fade& fade) {
    size_t start = fade.first - 1;
    while (start >= 1) {
        const std::optional<int> steps = fadeStepsAfter(frames[start - 1], frames[start]);
        if (!steps || *steps == 0) break;
        --start;
    }
    return start;
}

std::vector<OffsetRun> offsetRuns(std::span<const uint32_t> captured, std::span<const uint32_t> model,
                                  int64_t lineUp, int64_t reach) {
    std::vector<OffsetRun> runs;
    for (size_t i = 0; i < captured.size(); ++i) {
        std::optional<int64_t> nearest;
        for (int64_t apart = 0; apart <= reach && !nearest; ++apart)
            for (const int64_t shift : {apart, -apart})
                if (!nearest && sameAt(model, static_cast<int64_t>(i) + lineUp + shift, captured[i])) nearest = shift;
        if (runs.empty() || runs.back().offset != nearest) runs.push_back(OffsetRun{i, 0, nearest});
        ++runs.back().length;
    }
    return runs;
}

}  // namespace capture
