// Full-colour pictures: PNG through libpng's simplified reader, JPEG through libjpeg.
#include "authoring/full_colour_image.h"

#include <png.h>
#include <setjmp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/input_error.h"
#include "show/show_data.h"

// libjpeg's header needs size_t and FILE declared first.
#include <jpeglib.h>

namespace authoring {

namespace {

constexpr unsigned largestSide = 8192;

bool isPng(std::span<const uint8_t> bytes) {
    return bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G';
}

bool isJpeg(std::span<const uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

void checkSide(unsigned width, unsigned height, const std::string& name) {
    if (width == 0 || height == 0 || width > largestSide || height > largestSide)
        throw InputError(name, "the image is " + std::to_string(width) + " x " + std::to_string(height) +
                                   " pixels; pictures of up to " + std::to_string(largestSide) + " x " +
                                   std::to_string(largestSide) +
                                   " are read. The screen shows 320 x 200, so scale it down first, e.g. `convert IN "
                                   "-resize 1600x1600 OUT.jpg`");
}

RgbImage readPngColour(std::span<const uint8_t> bytes, const std::string& name) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        throw InputError(name, std::string("broken PNG: ") + png.message);
    RgbImage image;
    image.width = png.width;
    image.height = png.height;
    try {
        checkSide(image.width, image.height, name);
    } catch (...) {
        png_image_free(&png);
        throw;
    }
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
    const png_color black{0, 0, 0};
    if (!png_image_finish_read(&png, &black, rgb.data(), 0, nullptr))
        throw InputError(name, std::string("broken PNG: ") + png.message);
    image.pixels.resize(size_t{image.width} * image.height);
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    return image;
}

// A progressive JPEG is decoded once for every scan, and a file can hold thousands of scans
// of a large picture in a few kilobytes: minutes of work from one small file. Encoders
// write about ten; beyond these limits a picture is refused before the work is done.
constexpr int largestScanCount = 100;
// Scans times pixels: at least the largest picture in one scan, more only as the file's
// size accounts for it.
constexpr uint64_t pixelScansAlways = uint64_t{largestSide} * largestSide;
constexpr uint64_t pixelScansPerByte = 2000;

struct JpegFault {
    jpeg_error_mgr manager;
    jpeg_progress_mgr progress;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    uint64_t fileBytes = 0;
    uint64_t pixelScanLimit = 0;
};

[[noreturn]] void jpegFail(j_common_ptr info) {
    auto* fault = reinterpret_cast<JpegFault*>(info->err);
    info->err->format_message(info, fault->message);
    longjmp(fault->jump, 1);
}

// A warning is a damaged picture (premature end of data, a corrupt segment, a scan out of
// order): libjpeg would go on and fill the rest with grey, which no author wants built.
void jpegWarningIsFault(j_common_ptr info, int level) {
    if (level < 0) jpegFail(info);
}

void jpegCountScans(j_common_ptr common) {
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    auto* fault = reinterpret_cast<JpegFault*>(common->err);
    const uint64_t scans = static_cast<uint64_t>(std::max(info->input_scan_number, 1));
    const uint64_t pixels = uint64_t{info->image_width} * info->image_height;
    if (scans > largestScanCount) {
        std::snprintf(fault->message, sizeof fault->message,
                      "more than %d scans; pictures of up to %d are read: save it as a baseline JPEG or a PNG",
                      largestScanCount, largestScanCount);
        longjmp(fault->jump, 1);
    }
    if (scans * pixels > fault->pixelScanLimit) {
        std::snprintf(fault->message, sizeof fault->message,
                      "%llu scans of %u x %u pixels from %llu bytes: more work than a file of its size is allowed "
                      "(%llu pixels a byte, counting each scan); save it as a baseline JPEG or a PNG",
                      static_cast<unsigned long long>(scans), info->image_width, info->image_height,
                      static_cast<unsigned long long>(fault->fileBytes),
                      static_cast<unsigned long long>(pixelScansPerByte));
        longjmp(fault->jump, 1);
    }
}

// Ink to light. Photoshop and most programs write CMYK JPEGs with an Adobe marker and every
// sample inverted (0 is full ink), so a channel's light is its sample times the black's.
Rgb8 cmykToRgb(const uint8_t* cmyk, bool inverted) {
    auto light = [&](uint8_t ink) {
        const unsigned c = inverted ? ink : 255u - ink, k = inverted ? cmyk[3] : 255u - cmyk[3];
        return static_cast<uint8_t>((c * k + 127) / 255);
    };
    return {light(cmyk[0]), light(cmyk[1]), light(cmyk[2])};
}

RgbImage readJpeg(std::span<const uint8_t> bytes, const std::string& name) {
    jpeg_decompress_struct info{};
    JpegFault fault{};
    info.err = jpeg_std_error(&fault.manager);
    fault.manager.error_exit = jpegFail;
    fault.manager.emit_message = jpegWarningIsFault;
    fault.progress.progress_monitor = jpegCountScans;
    fault.fileBytes = bytes.size();
    fault.pixelScanLimit = std::max(pixelScansAlways, pixelScansPerByte * bytes.size());
    std::vector<uint8_t> samples;
    RgbImage image;
    if (setjmp(fault.jump)) {
        jpeg_destroy_decompress(&info);
        throw InputError(name, std::string("broken JPEG: ") + fault.message);
    }
    jpeg_create_decompress(&info);
    info.progress = &fault.progress;
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    image.width = info.image_width;
    image.height = info.image_height;
    if (image.width == 0 || image.height == 0 || image.width > largestSide || image.height > largestSide) {
        jpeg_destroy_decompress(&info);
        checkSide(image.width, image.height, name);
    }
    jpeg_start_decompress(&info);
    const unsigned channels = cmyk ? 4 : 3;
    samples.resize(size_t{image.width} * image.height * channels);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = samples.data() + size_t{info.output_scanline} * image.width * channels;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    const bool inverted = info.saw_Adobe_marker;
    jpeg_destroy_decompress(&info);
    image.pixels.resize(size_t{image.width} * image.height);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] =
            cmyk ? cmykToRgb(&samples[4 * i], inverted) : Rgb8{samples[3 * i], samples[3 * i + 1], samples[3 * i + 2]};
    return image;
}

// The part of the picture [x0, x1) x [y0, y1), in picture pixels, spread over the screen
// rectangle [left, left + width) x [top, top + height).
void resample(const RgbImage& from, double x0, double y0, double x1, double y1, unsigned left, unsigned top,
              unsigned width, unsigned height, RgbImage& to) {
    const double stepX = (x1 - x0) / width, stepY = (y1 - y0) / height;
    for (unsigned y = 0; y < height; ++y) {
        const double sy0 = y0 + y * stepY, sy1 = sy0 + stepY;
        for (unsigned x = 0; x < width; ++x) {
            const double sx0 = x0 + x * stepX, sx1 = sx0 + stepX;
            double sum[3] = {0, 0, 0}, total = 0;
            const unsigned firstRow = static_cast<unsigned>(sy0);
            const unsigned lastRow = std::min(from.height - 1, static_cast<unsigned>(std::ceil(sy1)) - 1);
            const unsigned firstColumn = static_cast<unsigned>(sx0);
            const unsigned lastColumn = std::min(from.width - 1, static_cast<unsigned>(std::ceil(sx1)) - 1);
            for (unsigned r = firstRow; r <= lastRow; ++r) {
                const double wy = std::min<double>(r + 1, sy1) - std::max<double>(r, sy0);
                for (unsigned c = firstColumn; c <= lastColumn; ++c) {
                    const double w = wy * (std::min<double>(c + 1, sx1) - std::max<double>(c, sx0));
                    const Rgb8& p = from.pixels[size_t{r} * from.width + c];
                    sum[0] += w * p.red;
                    sum[1] += w * p.green;
                    sum[2] += w * p.blue;
                    total += w;
                }
            }
            auto mean = [&](double s) { return static_cast<uint8_t>(std::lround(std::clamp(s / total, 0.0, 255.0))); };
            to.pixels[size_t{top + y} * to.width + left + x] = {mean(sum[0]), mean(sum[1]), mean(sum[2])};
        }
    }
}

}  // namespace

bool isFullColourImage(std::span<const uint8_t> bytes) {
    // The colour type stands in the IHDR chunk, the first after the signature; 3 is indexed.
    // An indexed PNG of another size than the screen's is a picture to scale like any photo:
    // ImageMagick writes small images with few colours as indexed PNGs.
    if (isPng(bytes)) {
        if (bytes.size() <= 25) return false;
        auto word = [&](size_t at) {
            return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 |
                   bytes[at + 3];
        };
        return bytes[25] != 3 || word(16) != screenWidth || word(20) != screenHeight;
    }
    return isJpeg(bytes);
}

RgbImage readFullColourImage(std::span<const uint8_t> bytes, const std::string& name) {
    if (isPng(bytes)) return readPngColour(bytes, name);
    if (isJpeg(bytes)) return readJpeg(bytes, name);
    throw InputError(name, "not a PNG nor a JPEG picture");
}

IndexedImage blackOrNot(const RgbImage& image) {
    IndexedImage out{
        image.width, image.height, std::vector<uint8_t>(image.pixels.size()), {{0, 0, 0}, {255, 255, 255}}};
    for (size_t i = 0; i < image.pixels.size(); ++i) out.pixels[i] = image.pixels[i] == Rgb8{} ? 0 : 1;
    return out;
}

RgbImage fitToScreen(const RgbImage& image, Fit fit) {
    RgbImage screen{screenWidth, screenHeight, std::vector<Rgb8>(size_t{screenWidth} * screenHeight)};
    // Shapes are compared as they show: the screen is 4:3 whatever its pixel count.
    const double shown = 4.0 / 3.0, aspect = double(image.width) / image.height;
    double x0 = 0, y0 = 0, x1 = image.width, y1 = image.height;
    unsigned left = 0, top = 0, width = screenWidth, height = screenHeight;
    if (fit == Fit::Cover) {
        if (aspect > shown) {
            const double keep = image.height * shown;
            x0 = (image.width - keep) / 2;
            x1 = x0 + keep;
        } else {
            const double keep = image.width / shown;
            y0 = (image.height - keep) / 2;
            y1 = y0 + keep;
        }
    } else if (fit == Fit::Contain) {
        if (aspect > shown) {
            height = std::max(1u, static_cast<unsigned>(std::lround(screenHeight * shown / aspect)));
            top = (screenHeight - height) / 2;
        } else {
            width = std::max(1u, static_cast<unsigned>(std::lround(screenWidth * aspect / shown)));
            left = (screenWidth - width) / 2;
        }
    }
    resample(image, x0, y0, x1, y1, left, top, width, height, screen);
    return screen;
}

}  // namespace authoring
