#pragma once
// A region of a full-colour picture drawn in a ramp of palette entries of its own, which a
// {cycle} of the script rotates: water that shimmers, a sky that glows. A mask picture marks
// the region: its light dots are the area's.
#include <string>
#include <vector>

#include "authoring/full_colour_image.h"

namespace authoring {

enum class AreaOrder {
    Brightness,  // the area's colours, darkest first
    Mask,        // by the mask's own grey level, darkest first: a cycle runs along its gradient
};

struct CycleArea {
    std::string maskName;  // as messages name it
    std::vector<uint8_t> maskBytes;
    unsigned first = 0, last = 0;  // the entries, both included
    AreaOrder order = AreaOrder::Brightness;
};

// Draws each area's dots of `screen` (the fitted picture) in its entries: `pixels` gets the
// entry of each area dot, `palette` (256 colours) the ramp. The mask is fitted to the screen
// as the picture is. A mask without one light dot is an InputError naming it.
void drawCycleAreas(const std::vector<CycleArea>& areas, const RgbImage& screen, Fit fit, std::vector<uint8_t>& pixels,
                    std::vector<Rgb8>& palette);

}  // namespace authoring
