#include "render/png_writer.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "common/input_error.h"
#include "pc/vga/dac_colour.h"
#include "render/scaled_picture.h"

namespace render {

namespace {

// libpng's faults, kept for the message instead of printed; a write fault keeps the errno
// of the write that failed, which says why ("No space left on device").
struct PngFault {
    std::string message;
    int systemError = 0;
};

[[noreturn]] void keepPngFault(png_structp png, png_const_charp message) {
    PngFault& fault = *static_cast<PngFault*>(png_get_error_ptr(png));
    fault.systemError = errno;
    fault.message = message;
    png_longjmp(png, 1);
}

void ignorePngWarning(png_structp, png_const_charp) {}

void writePng(const OutputFolder& folder, const std::string& file, unsigned width, unsigned height, int colourType,
              const std::vector<png_color>& palette, const std::vector<const uint8_t*>& rows) {
    folder.write(file, [&](std::FILE* out) {
        PngFault fault;
        errno = 0;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &fault, keepPngFault, ignorePngWarning);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        if (!png || !info || setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            throw InputError(
                folder.path() / file,
                "cannot write the PNG image: " + (fault.systemError ? std::string(std::strerror(fault.systemError))
                                                  : fault.message.empty() ? "out of memory"
                                                                          : fault.message));
        }
        png_init_io(png, out);
        png_set_compression_level(png, 3);
        // The adaptive filters cost most of the time and gain nothing on these pictures:
        // flat colours and repeated rows, which zlib finds unfiltered.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        png_set_IHDR(png, info, width, height, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        png_write_info(png, info);
        for (const uint8_t* row : rows) png_write_row(png, row);
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
    });
}

}  // namespace

void writeRgbPng(const OutputFolder& folder, const std::string& file, unsigned width, unsigned height,
                 const uint32_t* pixels) {
    std::vector<uint8_t> bytes(size_t{width} * height * 3);
    for (size_t i = 0; i < size_t{width} * height; ++i) {
        bytes[i * 3] = static_cast<uint8_t>(pixels[i] >> 16);
        bytes[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        bytes[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
    }
    std::vector<const uint8_t*> rows(height);
    for (unsigned y = 0; y < height; ++y) rows[y] = &bytes[size_t{y} * width * 3];
    writePng(folder, file, width, height, PNG_COLOR_TYPE_RGB, {}, rows);
}

void writeScanOutPng(const OutputFolder& folder, const std::string& file, const pc::ScanOutImage& image) {
    if (image.indices.empty()) {
        std::vector<uint8_t> indices;
        std::array<uint32_t, 256> palette;
        unsigned colours = 0;
        indexColours(image, indices, palette, colours);
        writePalettePng(folder, file, image.width, image.height, indices.data(), palette.data());
    } else {
        writePalettePng(folder, file, image.width, image.height, image.indices.data(), image.palette.data());
    }
}

void writePalettePng(const OutputFolder& folder, const std::string& file, unsigned width, unsigned height,
                     const uint8_t* indices, const uint32_t* palette) {
    std::vector<png_color> colours(256);
    for (unsigned i = 0; i < 256; ++i)
        colours[i] = png_color{static_cast<uint8_t>(palette[i] >> 16), static_cast<uint8_t>(palette[i] >> 8),
                               static_cast<uint8_t>(palette[i])};
    std::vector<const uint8_t*> rows(height);
    for (unsigned y = 0; y < height; ++y) rows[y] = indices + size_t{y} * width;
    writePng(folder, file, width, height, PNG_COLOR_TYPE_PALETTE, colours, rows);
}

void writeIndexedPng(const OutputFolder& folder, const std::string& file, unsigned width, unsigned height,
                     const uint8_t* indices, const uint8_t* dac) {
    uint32_t palette[256];
    for (unsigned i = 0; i < 256; ++i) palette[i] = pc::dacEntryToRgb(&dac[i * 3]);
    writePalettePng(folder, file, width, height, indices, palette);
}

}  // namespace render
