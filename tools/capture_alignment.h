#pragma once
// Lining a video capture up with a run of the model of the same show, retrace by retrace:
// whether the frame another machine showed at each captured retrace is the frame the model
// shows there, and how long a closing fade lasts on each side.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace capture {

// Frames as small numbers, equal frames as equal numbers, so that sequences compare fast.
// It keeps views of the keys it is given, which must outlive it.
class FrameIds {
public:
    uint32_t idOf(std::string_view key);

private:
    std::unordered_map<std::string_view, uint32_t> ids_;
};

// A retrace at which the model showed no frame of the graphics mode.
constexpr uint32_t noFrame = UINT32_MAX;

struct Agreement {
    int64_t offset = 0;     // the model's retrace index for captured frame i is i + offset
    uint64_t compared = 0;  // captured frames the model has a retrace for
    uint64_t same = 0;      // of those, equal to the model's frame at the same retrace
    uint64_t oneApart = 0;  // equal to the model's frame one retrace before or after instead
    uint64_t torn = 0;      // made pixel by pixel of the model's frames (or memory) within one retrace
    uint64_t further() const { return compared - same - oneApart - torn; }
};

// The offset at which the most captured frames equal the model's frame at the same retrace
// (the earliest such offset), and how the frames compare there. `model` holds one frame id
// per retrace; `captured` one per captured frame, the capture's own frame clock being the
// retrace.
Agreement alignCapture(std::span<const uint32_t> captured, std::span<const uint32_t> model);

// Counts into `agreement.torn` the captured frames that equal none of the model's frames
// within one retrace of theirs but are made of them pixel by pixel, with the palette of one:
// frames torn at another scan line than the model's, the beam having overtaken the drawing
// a little earlier or later there. `model` holds each retrace's frame key, or null.
// `memory`, where given, holds video memory as it stood at each retrace (`render --raw`),
// whose pixels and palette count as the frames' do: a frame whose neighbours are torn
// themselves may show a pixel after its drawing that neither neighbour shows.
void countTornFrames(Agreement& agreement, std::span<const std::string> captured,
                     std::span<const std::string* const> model, std::span<const std::string* const> memory = {});

// The closing fade at the end of a sequence of frame keys (capture_match.h): the last run of
// frames each of which keeps the one before's pixels and lowers some palette components,
// raising none. Returns the index of its first frame and its length; nullopt without one.
struct Fade {
    size_t first;
    size_t length;
};
std::optional<Fade> closingFade(std::span<const std::string> frames);

// The fade's pace: how far its brightest palette component falls from its first frame to
// its last, in DAC units (one a fade step), for each retrace between them; 0 for a fade of
// one frame.
double fadeStepsPerRetrace(std::span<const std::string> frames, const Fade& fade);

// How many fade-out steps the palette of `frame` lies after the palette of `from`, or of any
// palette the cycles make of it: k when its components are those of `from` each lowered by k
// and held at 0; nullopt when it is no step of that palette. Once every component is 0 the
// count is the brightest component's. A fade step lowers every component by one, so two machines that fade the
// same palette agree step for step exactly when these counts agree.
std::optional<int> fadeStepsAfter(const std::string& from, const std::string& frame);

// The frame whose palette a closing fade started from: the last before the fade whose palette
// is no fade step of the frame before it. The fade's first steps may fall in the retrace in
// which the show's last frame was drawn, whose pixels are new, so closingFade leaves it out.
size_t fadeStartFrame(std::span<const std::string> frames, const Fade& fade);

// A run of captured frames that each equal the model's frame `offset` retraces from the
// line-up's: what a capture shows where it leaves the model, frame by frame.
struct OffsetRun {
    size_t first = 0;
    size_t length = 0;
    std::optional<int64_t> offset;  // nullopt: equal to no model frame within the search
};
// For each captured frame the nearest offset from the line-up, within `reach` retraces, at
// which the model shows the same frame, taken in runs.
std::vector<OffsetRun> offsetRuns(std::span<const uint32_t> captured, std::span<const uint32_t> model,
                                  int64_t lineUp, int64_t reach);

}  // namespace capture
