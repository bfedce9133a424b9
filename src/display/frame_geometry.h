#pragma once
// Where the picture goes in the room a consumer has for it: the window, the terminal's
// cells, the page's canvas and an exported frame. A VGA monitor showed both the 320 x 400
// scan lines of mode 0x13 and the 720 x 400 dots of text mode on the same 4:3 tube, so
// neither is shown at its own pixel proportions unless square pixels are asked for.
#include <compare>

#include "pc/screen_sizes.h"

namespace display {

enum class Aspect { Monitor, SquarePixels };
// IntegerLines: the frame's height is a whole multiple of 200 lines, so every pixel row of
// mode 0x13 is equally tall. Fit: the largest frame the room holds.
enum class Scaling { IntegerLines, Fit };

// The height IntegerLines counts in: one line per pixel row of mode 0x13.
constexpr int lineUnit = static_cast<int>(pc::graphicsPixelRows);

struct Ratio {
    int width = 4;
    int height = 3;
};

// The monitor's tube.
constexpr Ratio monitorRatio{4, 3};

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
// The width of a frame this tall, to the nearest dot.
int frameWidthForHeight(int height, Ratio ratio);
// The frame inside a room of the given size, centred; empty when the room is.
Rect frameRect(Size room, Ratio ratio, Scaling scaling);
// The window a scale of n opens: a frame of n x 200 lines.
Size windowSize(unsigned scale, Ratio ratio);
// Sharp-bilinear's intermediate: the image scaled by whole numbers to the smallest size at
// least as large as the frame, from which linear filtering only ever shrinks.
Size sharpIntermediateSize(unsigned imageWidth, unsigned imageHeight, Rect frame);

// An exported frame `columnsPerPixel` dots across for each of mode 0x13's 320 pixels: 4:3
// as the monitor shows it, or the picture's own square pixels (16:10). The same size holds
// text mode, whose 720 dots fill the same tube.
constexpr Size exportFrameSize(Aspect aspect, unsigned columnsPerPixel) {
    const int width = static_cast<int>(pc::graphicsScanWidth * columnsPerPixel);
    const int height = aspect == Aspect::Monitor ? width * monitorRatio.height / monitorRatio.width
                                                 : static_cast<int>(pc::graphicsPixelRows * columnsPerPixel);
    return Size{width, height};
}

}  // namespace display
