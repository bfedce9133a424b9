#pragma once
// Where the picture goes in the window. A VGA monitor showed both the 320 x 400 scan lines
// of mode 0x13 and the 720 x 400 dots of text mode on the same 4:3 tube, so neither is
// shown at its own pixel proportions unless square pixels are asked for.
#include <compare>

namespace frontend {

enum class Aspect { Monitor, SquarePixels };
// IntegerLines: the frame's height is a whole multiple of 200 lines, so every pixel row of
// mode 0x13 is equally tall. Fit: the largest frame the window holds.
enum class Scaling { IntegerLines, Fit };

struct Ratio {
    int width = 4;
    int height = 3;
};

struct Size {
    int width = 0;
    int height = 0;
    auto operator<=>(const Size&) const = default;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    auto operator<=>(const Rect&) const = default;
};

// The frame's proportions for an image as the PC composed it: 4:3 on the monitor; with
// square pixels the image's own, counting mode 0x13's doubled scan lines once.
Ratio frameRatio(Aspect aspect, unsigned imageWidth, unsigned imageHeight);
// The frame inside an output of the given size, centred; empty when the output is.
Rect frameRect(Size output, Ratio ratio, Scaling scaling);
// The window a scale of n opens: a frame of n x 200 lines.
Size windowSize(unsigned scale, Ratio ratio);
// Sharp-bilinear's intermediate: the image scaled by whole numbers to the smallest size at
// least as large as the frame, from which linear filtering only ever shrinks.
Size sharpIntermediateSize(unsigned imageWidth, unsigned imageHeight, Rect frame);

}  // namespace frontend
