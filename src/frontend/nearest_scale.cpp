#include "frontend/nearest_scale.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace frontend {

namespace {

std::vector<unsigned> sources(unsigned from, int to) {
    std::vector<unsigned> table(static_cast<size_t>(std::max(to, 0)));
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<unsigned>((2 * i + 1) * from / (2 * table.size()));
    return table;
}

}  // namespace

bool NearestScale::fit(unsigned imageWidth, unsigned imageHeight, display::Size frame) {
    if (imageWidth == imageWidth_ && imageHeight == imageHeight_ && frame == frame_) return false;
    imageWidth_ = imageWidth;
    imageHeight_ = imageHeight;
    frame_ = frame;
    sourceColumns_ = sources(imageWidth, frame.width);
    sourceRows_ = sources(imageHeight, frame.height);
    return true;
}

std::pair<int, int> NearestScale::frameRows(unsigned firstRow, unsigned endRow) const {
    int top = frame_.height, bottom = 0;
    for (int y = 0; y < frame_.height; ++y) {
        const unsigned row = sourceRows_[size_t(y)];
        if (row < firstRow || row >= endRow) continue;
        top = std::min(top, y);
        bottom = y + 1;
    }
    return {top, bottom};
}

void NearestScale::scaleRows(const uint32_t* image, uint8_t* first, int pitch, int top, int bottom) const {
    const size_t width = sourceColumns_.size();
    for (int y = top; y < bottom; ++y) {
        uint32_t* out = reinterpret_cast<uint32_t*>(first + std::ptrdiff_t{pitch} * (y - top));
        const unsigned row = sourceRows_[size_t(y)];
        const uint32_t* in = image + size_t{row} * imageWidth_;
        // A source row's repeats are copies of its first, and so is a row equal to the one
        // above it (mode 0x13 shows each pixel row on two scan lines).
        if (y > top) {
            const unsigned above = sourceRows_[size_t(y - 1)];
            if (above == row || std::memcmp(in, image + size_t{above} * imageWidth_, imageWidth_ * 4) == 0) {
                std::memcpy(out, first + std::ptrdiff_t{pitch} * (y - 1 - top), width * 4);
                continue;
            }
        }
        for (size_t x = 0; x < width; ++x) out[x] = in[sourceColumns_[x]];
    }
}

}  // namespace frontend
