#pragma once
// The look of the VGA monitor the shows were made for. The monitor drew 320 x 200 as 400
// scan lines, each a beam of light whose height grows with its brightness: between the two
// scan lines of a pixel row lies a dark gap that bright lines fill as they bloom, and the
// monitor's bandwidth softens each edge along the line a little. Nothing else: no curvature,
// no mask, no glow.
#include <cstdint>
#include <vector>

#include "display/look.h"
#include "pc/scan_out_image.h"

namespace render {

using display::Look;

// Draws the scan-out's 400 lines at width x height as the monitor showed them, into `rgb`
// (0x00RRGGBB, row by row). The lines show from 800 rows, two per scan line (a line and a gap),
// and are finest at 1200 and more.
void drawCrtLook(const pc::ScanOutImage& image, unsigned width, unsigned height, std::vector<uint32_t>& rgb);

}  // namespace render
