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

struct DotYuv {
    uint8_t y;
    int u;
    int v;
};

// Full-range R'G'B' to limited-range BT.709: Y' 16 to 235, Cb and Cr 16 to 240.
DotYuv convertColour(uint32_t colour) {
    const double r = ((colour >> 16) & 0xFF) / 255.0, g = ((colour >> 8) & 0xFF) / 255.0, b = (colour & 0xFF) / 255.0;
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return {static_cast<uint8_t>(std::lround(16 + 219 * luma)),
            static_cast<int>(std::lround((128 + 224 * (b - luma) / 1.8556) * chromaScale)),
            static_cast<int>(std::lround((128 + 224 * (r - luma) / 1.5748) * chromaScale))};
}

PaletteYuv convertPalette(const ScaledPicture& picture) {
    PaletteYuv table{};
    for (unsigned i = 0; i < 256; ++i) {
        const DotYuv dot = convertColour(picture.palette[i]);
        table.y[i] = dot.y;
        table.u[i] = dot.u;
        table.v[i] = dot.v;
    }
    return table;
}

// The CRT look's dots carry their own colours, more than a palette holds: each is converted
// as it stands, and the chroma is the mean of the four converted dots as for indexed pictures.
void rgbToYuv420(const ScaledPicture& picture, const YuvPlanes& planes) {
    const unsigned width = picture.width, height = picture.height;
    constexpr int half = 2 * chromaScale;
    for (unsigned y = 0; y < height; y += 2) {
        const uint32_t* top = picture.rgb.data() + size_t{y} * width;
        const uint32_t* bottom = top + width;
        uint8_t* lumaTop = planes.y + ptrdiff_t{planes.yStride} * y;
        uint8_t* lumaBottom = lumaTop + planes.yStride;
        uint8_t* u = planes.u + ptrdiff_t{planes.uStride} * (y / 2);
        uint8_t* v = planes.v + ptrdiff_t{planes.vStride} * (y / 2);
        for (unsigned x = 0; x < width; x += 2) {
            const DotYuv a = convertColour(top[x]), b = convertColour(top[x + 1]), c = convertColour(bottom[x]),
                         d = convertColour(bottom[x + 1]);
            lumaTop[x] = a.y;
            lumaTop[x + 1] = b.y;
            lumaBottom[x] = c.y;
            lumaBottom[x + 1] = d.y;
            u[x / 2] = static_cast<uint8_t>((a.u + b.u + c.u + d.u + half) / (4 * chromaScale));
            v[x / 2] = static_cast<uint8_t>((a.v + b.v + c.v + d.v + half) / (4 * chromaScale));
        }
    }
}

}  // namespace

void pictureToYuv420(const ScaledPicture& picture, const YuvPlanes& planes) {
    if (!picture.rgb.empty()) {
        rgbToYuv420(picture, planes);
        return;
    }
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
