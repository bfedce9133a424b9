#include "frontend/frame_geometry.h"

#include <algorithm>

#include "pc/scan_out_image.h"

namespace frontend {

namespace {

constexpr int lineUnit = 200;

int widthForHeight(int height, Ratio ratio) {
    return (height * ratio.width + ratio.height / 2) / ratio.height;
}

}  // namespace

Ratio frameRatio(Aspect aspect, unsigned imageWidth, unsigned imageHeight) {
    if (aspect == Aspect::Monitor || imageWidth == 0 || imageHeight == 0) return Ratio{4, 3};
    const unsigned rows = imageWidth == pc::graphicsScanWidth ? imageHeight / 2 : imageHeight;
    return Ratio{static_cast<int>(imageWidth), static_cast<int>(rows)};
}

Rect frameRect(Size output, Ratio ratio, Scaling scaling) {
    if (output.width <= 0 || output.height <= 0) return Rect{};
    int height = 0;
    if (scaling == Scaling::IntegerLines) {
        for (int lines = output.height / lineUnit * lineUnit; lines > 0; lines -= lineUnit)
            if (widthForHeight(lines, ratio) <= output.width) {
                height = lines;
                break;
            }
    }
    // Too small a window for even 200 lines, or Fit: as large as the window allows.
    if (height == 0) height = std::min(output.height, output.width * ratio.height / ratio.width);
    const int width = std::min(output.width, widthForHeight(height, ratio));
    return Rect{(output.width - width) / 2, (output.height - height) / 2, width, height};
}

Size windowSize(unsigned scale, Ratio ratio) {
    const int height = static_cast<int>(scale) * lineUnit;
    return Size{widthForHeight(height, ratio), height};
}

Size sharpIntermediateSize(unsigned imageWidth, unsigned imageHeight, Rect frame) {
    if (imageWidth == 0 || imageHeight == 0) return Size{};
    const auto factor = [](int target, unsigned source) {
        return std::max(1, static_cast<int>((static_cast<unsigned>(std::max(target, 1)) + source - 1) / source));
    };
    return Size{static_cast<int>(imageWidth) * factor(frame.width, imageWidth),
                static_cast<int>(imageHeight) * factor(frame.height, imageHeight)};
}

}  // namespace frontend
