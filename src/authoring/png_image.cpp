// Indexed PNG through libpng. Only packing is asked for (1, 2 and 4-bit pixels to one
// byte each), never a palette expansion, so every pixel keeps its index.
#include <png.h>

#include <cstring>

#include "authoring/indexed_image.h"
#include "common/input_error.h"

namespace authoring {

namespace {

struct ReadCursor {
    std::span<const uint8_t> bytes;
    size_t at = 0;
};

void readFromSpan(png_structp png, png_bytep out, png_size_t length) {
    auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
    if (cursor->bytes.size() - cursor->at < length) png_error(png, "the file ends early");
    std::memcpy(out, cursor->bytes.data() + cursor->at, length);
    cursor->at += length;
}

void raiseError(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    *text = message;
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

void writeToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

const char* colourTypeName(int type) {
    switch (type) {
        case PNG_COLOR_TYPE_GRAY:
            return "a greyscale image";
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return "a greyscale image with alpha";
        case PNG_COLOR_TYPE_RGB:
            return "a truecolour image (RGB)";
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return "a truecolour image with alpha (RGBA)";
        default:
            return "not an indexed image";
    }
}

}  // namespace

IndexedImage readPng(std::span<const uint8_t> bytes, const std::string& name) {
    std::string fault;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &fault, raiseError, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw InputError(name, "cannot set up the PNG decoder");
    }
    ReadCursor cursor{bytes};
    IndexedImage image;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw InputError(name, "broken PNG: " + fault);
    }
    png_set_read_fn(png, &cursor, readFromSpan);
    png_read_info(png, info);
    const int colourType = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    if (colourType != PNG_COLOR_TYPE_PALETTE) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw InputError(name, std::string(colourTypeName(colourType)) +
                                   "; the show needs an indexed (palette) image of at most 256 colours. Convert it "
                                   "in your editor (in GIMP: Image > Mode > Indexed) or with "
                                   "`convert IN.png -colors 256 PNG8:OUT.png`");
    }
    if (depth < 8) png_set_packing(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    png_colorp entries = nullptr;
    int entryCount = 0;
    png_get_PLTE(png, info, &entries, &entryCount);
    for (int i = 0; i < entryCount && i < 256; ++i)
        image.palette.push_back(Rgb8{entries[i].red, entries[i].green, entries[i].blue});
    if (image.width > 4096 || image.height > 4096) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw InputError(name, "the image is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                                   " pixels; a show's pictures are 320 x 200");
    }
    image.pixels.resize(size_t{image.width} * image.height);
    rows.resize(image.height);
    for (unsigned y = 0; y < image.height; ++y) rows[y] = image.pixels.data() + size_t{y} * image.width;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

std::vector<uint8_t> encodePng(const IndexedImage& image) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot encode a PNG image");
    }
    png_set_write_fn(png, &out, writeToVector, flushNothing);
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (const Rgb8& colour : image.palette) palette.push_back(png_color{colour.red, colour.green, colour.blue});
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_write_info(png, info);
    for (unsigned y = 0; y < image.height; ++y) png_write_row(png, image.pixels.data() + size_t{y} * image.width);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace authoring
