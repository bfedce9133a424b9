#pragma once
// An exported frame in Y'CbCr 4:2:0, BT.709 limited range, as H.264 carries it to browsers:
// the palette's 256 colours are converted once a frame, and each dot then takes its
// colour's luma from a table; each chroma sample is the mean of the 2 x 2 dots it covers.
// The CRT look's full-colour dots are converted one by one.
#include <cstdint>

#include "render/scaled_picture.h"

namespace render {

struct YuvPlanes {
    uint8_t* y;
    int yStride;
    uint8_t* u;
    int uStride;
    uint8_t* v;
    int vStride;
};

// The picture's width and height must be even.
void pictureToYuv420(const ScaledPicture& picture, const YuvPlanes& planes);

}  // namespace render
