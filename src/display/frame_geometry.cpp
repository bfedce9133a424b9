#include "display/frame_geometry.h"

#include <algorithm>

namespace display {

int frameWidthForHeight(int height, Ratio ratio) {
    return (height * ratio.width + ratio.height / 2) / ratio.height;
}

Ratio frameRatio(Aspect aspect, unsigned imageWidth, unsigned imageHeight) {
    if (aspect == Aspect::Monitor || imageWidth == 0 || imageHeight == 0) return monitorRatio;
    const unsigned rows = imageWidth == pc::graphicsScanWidth ? imageHeight / 2 : imageHeight;
    return Ratio{static_cast<int>(imageWidth), static_cast<int>(rows)};
}

Rect frameRect(Size room, Ratio ratio, Scaling scaling) {
    if (room.width <= 0 || room.height <= 0) return Rect{};
    int height = 0;
    if (scaling == Scaling::IntegerLines) {
        for (int lines = room.height / lineUnit * lineUnit; lines > 0; lines -= lineUnit)
            if (frameWidthForHeight(lines, ratio) <= room.width) {
                height = lines;
                break;
            }
    }
    // Too small a room for even 200 lines, or Fit: as large as the room allows.
    if (height == 0) height = std::min(room.height, room.width * ratio.height / ratio.width);
    const int width = std::min(room.width, frameWidthForHeight(height, ratio));
    return Rect{(room.width - width) / 2, (room.height - height) / 2, width, height};
}

Size windowSize(unsigned scale, Ratio ratio) {
    const int height = static_cast<int>(scale) * lineUnit;
    return Size{frameWidthForHeight(height, ratio), height};
}

Size sharpIntermediateSize(unsigned imageWidth, unsigned imageHeight, Rect frame) {
    if (imageWidth == 0 || imageHeight == 0) return Size{};
    const auto factor = [](int target, unsigned source) {
        return std::max(1, static_cast<int>((static_cast<unsigned>(std::max(target, 1)) + source - 1) / source));
    };
    return Size{static_cast<int>(imageWidth) * factor(frame.width, imageWidth),
                static_cast<int>(imageHeight) * factor(frame.height, imageHeight)};
}

}  // namespace display
