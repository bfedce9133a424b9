#pragma once
// What the animation and video formats take of a frame: its scan-out scaled to one frame
// size for the whole run, so that mode changes never change it, as colour indices with their
// colours (or, in the CRT look, in full colour).
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/frame.h"
#include "display/look.h"
#include "pc/scan_out_image.h"

namespace render {

struct ScaledPicture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint8_t> indices;
    // 0x00RRGGBB; entries from `colours` on are unused and black.
    std::array<uint32_t, 256> palette{};
    unsigned colours = 0;
    // The CRT look's dots in full colour, 0x00RRGGBB; empty in the sharp look, whose dots are
    // `indices`.
    std::vector<uint32_t> rgb;

    uint32_t colourAt(size_t dot) const { return rgb.empty() ? palette[indices[dot]] : rgb[dot]; }
};

// The frame size: 4:3, as the monitor shows both modes, or the 320 x 200 picture's own
// square pixels (16:10); a whole multiple of the picture in both directions where it can.
struct FrameSize {
    unsigned width = 0;
    unsigned height = 0;
};

// Text mode's scan-out is RGB: its 16 colours come through the attribute palette, so a
// table is built from the dots, in the order the colours first appear. At most 256 colours.
void indexColours(const pc::ScanOutImage& image, std::vector<uint8_t>& indices, std::array<uint32_t, 256>& palette,
                  unsigned& colours);

// Frames to pictures of one size and look, keeping its buffers from frame to frame.
class FrameScaler {
public:
    FrameScaler(FrameSize size, display::Look look);

    // The sharp look: nearest-neighbour scaling of a 320 x 400 or 720 x 400 scan-out (at most
    // 256 colours, as both modes have). The CRT look: drawCrtLook. Valid until the next call.
    const ScaledPicture& scale(const display::Frame& frame);

private:
    void scaleNearest(const pc::ScanOutImage& image);

    const display::Look look_;
    ScaledPicture picture_;
    // Text mode's dots as indices into picture_.palette, before scaling.
    std::vector<uint8_t> textIndices_;
    // The scan-out column under each picture column.
    std::vector<unsigned> columns_;
};

}  // namespace render
