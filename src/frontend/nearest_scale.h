#pragma once
// The window's picture scaled by nearest pixels to its frame, row by row, so that a frame
// scales only the rows whose source rows changed: each frame column and row takes the
// source column and row its centre falls in.
#include <cstdint>
#include <utility>
#include <vector>

#include "display/frame_geometry.h"

namespace frontend {

class NearestScale {
public:
    // Fits the tables to an image and a frame of these sizes; true when they changed, and
    // the whole frame is to be scaled again.
    bool fit(unsigned imageWidth, unsigned imageHeight, display::Size frame);
    display::Size frame() const { return frame_; }
    // The frame rows [top, bottom) whose source rows lie in [firstRow, endRow); empty
    // (bottom <= top) when none do.
    std::pair<int, int> frameRows(unsigned firstRow, unsigned endRow) const;
    // Frame rows [top, bottom) of `image` (imageWidth x imageHeight dots), into rows that lie
    // pitch bytes apart from `first`, the frame's row `top`.
    void scaleRows(const uint32_t* image, uint8_t* first, int pitch, int top, int bottom) const;

private:
    unsigned imageWidth_ = 0;
    unsigned imageHeight_ = 0;
    display::Size frame_;
    std::vector<unsigned> sourceColumns_;
    std::vector<unsigned> sourceRows_;
};

}  // namespace frontend
