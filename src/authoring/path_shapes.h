#pragma once
// The scroller's path and the band's row steps from shapes people can describe.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/indexed_image.h"
#include "show/show_data.h"

namespace authoring {

struct PathPoint {
    double x = 0, y = 0;
};

// `columns` band columns spread evenly by length along the line through the points:
// straight segments, or a smooth curve (Catmull-Rom) through them. Where the line runs
// steeper than 45 degrees, neighbouring columns fall on one screen column. With 0 columns,
// one per pixel of the line's length. Offsets are y x 320 + x of each column's top pixel.
std::vector<uint16_t> pathFromPoints(const std::vector<PathPoint>& points, bool smooth, unsigned columns);
// The length in pixels of the line pathFromPoints draws, and the columns it gives that
// line when asked for 0.
double pathLength(const std::vector<PathPoint>& points, bool smooth);
unsigned pathColumnsFor(double length);

// A line drawn in an image of the screen's size in any colour but 0: one band column per
// screen column the line touches, at its topmost pixel there, left to right.
std::vector<uint16_t> pathFromImage(const IndexedImage& image, const std::string& name);

// The band's top row `below` rows under the path; each further row `slant` pixels further
// left than the one above (tops lean right; negative leans left), rounded row by row.
std::array<uint16_t, rowStepCount> bandRowSteps(unsigned below, double slant);

}  // namespace authoring
