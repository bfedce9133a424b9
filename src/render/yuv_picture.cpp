#include "render/yuv_picture.h"

#include <cmath>

namespace render {

namespace {

// Chroma in 1/64ths of a code value, so that the mean of four is rounded once.
constexpr int chromaScale = 64;

struct PaletteYuv {
    uint8_t y[256];
    int u[256];
    int v[256];
};

// Full-range R'G'B' to limited-range BT.709: Y' 16 to 235, Cb and Cr 16 to 240.
PaletteYuv convertPalette(const ScaledPicture& picture) {
    PaletteYuv table{};
    for (unsigned i = 0; i < 256; ++i) {
        const uint32_t colour = picture.palette[i];
        const double r = ((colour >> 16) & 0xFF) / 255.0, g = ((colour >> 8) & 0xFF) / 255.0,
                     b = (colour & 0xFF) / 255.0;
        const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        table.y[i] = static_cast<uint8_t>(std::lround(16 + 219 * luma));
        table.u[i] = static_cast<int>(std::lround((128 + 224 * (b - luma) / 1.8556) * chromaScale));
        table.v[i] = static_cast<int>(std::lround((128 + 224 * (r - luma) / 1.5748) * chromaScale));
    }
    return table;
}

}  // namespace

void pictureToYuv420(const ScaledPicture& picture, const YuvPlanes& planes) {
    const PaletteYuv table = convertPalette(picture);
    const unsigned width = picture.width, height = picture.height;
    for (unsigned y = 0; y < height; ++y) {
        const uint8_t* dots = picture.indices.data() + size_t{y} * width;
        uint8_t* luma = planes.y + ptrdiff_t{planes.yStride} * y;
        for (unsigned x = 0; x < width; ++x) luma[x] = table.y[dots[x]];
    }
    constexpr int half = 2 * chromaScale;  // a quarter of the four samples' scale, for rounding
    for (unsigned y = 0; y < height / 2; ++y) {
        const uint8_t* top = picture.indices.data() + size_t{2 * y} * width;
        const uint8_t* bottom = top + width;
        uint8_t* u = planes.u + ptrdiff_t{planes.uStride} * y;
        uint8_t* v = planes.v + ptrdiff_t{planes.vStride} * y;
        for (unsigned x = 0; x < width / 2; ++x) {
            const uint8_t a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
            u[x] = static_cast<uint8_t>((table.u[a] + table.u[b] + table.u[c] + table.u[d] + half) / (4 * chromaScale));
            v[x] = static_cast<uint8_t>((table.v[a] + table.v[b] + table.v[c] + table.v[d] + half) / (4 * chromaScale));
        }
    }
}

}  // namespace render
