#include "render/scaled_picture.h"

#include <cstring>
#include <stdexcept>

#include "render/crt_look.h"

namespace render {

void indexColours(const pc::ScanOutImage& image, std::vector<uint8_t>& indices, std::array<uint32_t, 256>& palette,
                  unsigned& colours) {
    indices.resize(image.pixels.size());
    colours = 0;
    uint32_t lastColour = 0;
    uint8_t lastIndex = 0;
    bool any = false;
    for (size_t dot = 0; dot < image.pixels.size(); ++dot) {
        const uint32_t colour = image.pixels[dot];
        if (!any || colour != lastColour) {
            unsigned i = 0;
            while (i < colours && palette[i] != colour) ++i;
            if (i == colours) {
                if (colours == 256) throw std::logic_error("a scan-out with more than 256 colours");
                palette[colours++] = colour;
            }
            lastColour = colour;
            lastIndex = static_cast<uint8_t>(i);
            any = true;
        }
        indices[dot] = lastIndex;
    }
    for (unsigned i = colours; i < 256; ++i) palette[i] = 0;
}

FrameScaler::FrameScaler(FrameSize size, display::Look look) : look_(look) {
    picture_.width = size.width;
    picture_.height = size.height;
}

const ScaledPicture& FrameScaler::scale(const display::Frame& frame) {
    if (look_ == display::Look::Crt) {
        drawCrtLook(frame.image, picture_.width, picture_.height, picture_.rgb);
    } else {
        scaleNearest(frame.image);
    }
    return picture_;
}

void FrameScaler::scaleNearest(const pc::ScanOutImage& image) {
    ScaledPicture& picture = picture_;
    const uint8_t* source;
    if (image.indices.empty()) {
        indexColours(image, textIndices_, picture.palette, picture.colours);
        source = textIndices_.data();
    } else {
        picture.palette = image.palette;
        picture.colours = 256;
        source = image.indices.data();
    }
    const unsigned width = picture.width, height = picture.height;
    picture.indices.resize(size_t{width} * height);
    // Each output dot takes the source dot under its centre. Text mode narrower than its 720
    // dots is scaled from its 8-dot form: the ninth dot of a character cell is blank, or the
    // eighth once more for the line-drawing characters, so leaving it out loses nothing,
    // where leaving out every ninth column of the screen would cut columns out of glyphs.
    const bool eightDots = image.indices.empty() && image.width == pc::textScanWidth && width < pc::textScanWidth;
    const unsigned sourceWidth = eightDots ? pc::textScanWidth / 9 * 8 : image.width;
    columns_.resize(width);
    for (unsigned x = 0; x < width; ++x) {
        const unsigned column = static_cast<unsigned>((uint64_t{x} * 2 + 1) * sourceWidth / (uint64_t{width} * 2));
        columns_[x] = eightDots ? column / 8 * 9 + column % 8 : column;
    }
    // Through a local pointer: the stores to the picture's bytes might otherwise alias the
    // vector's own pointer and force a reload per dot.
    const unsigned* const columns = columns_.data();
    // A row is scaled once: the next output row that shows the same source row, or a
    // source row of the same dots (each pixel row is two scan lines), is a copy.
    const uint8_t* previousRow = nullptr;
    for (unsigned y = 0; y < height; ++y) {
        const unsigned line = static_cast<unsigned>((uint64_t{y} * 2 + 1) * image.height / (uint64_t{height} * 2));
        const uint8_t* row = source + size_t{line} * image.width;
        uint8_t* out = &picture.indices[size_t{y} * width];
        if (previousRow && (row == previousRow || std::memcmp(row, previousRow, image.width) == 0)) {
            std::memcpy(out, out - width, width);
            continue;
        }
        previousRow = row;
        for (unsigned x = 0; x < width; ++x) out[x] = row[columns[x]];
    }
}

}  // namespace render
