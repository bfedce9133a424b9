// JPEGs that are damaged or cost far more to decode than their size suggests, and the
// colour spaces a JPEG may be in: each is read as meant or refused with its fault named.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "authoring/full_colour_image.h"
#include "common/atomic_file.h"
#include "common/input_error.h"

// libjpeg's header needs size_t and FILE declared first.
#include <jpeglib.h>

namespace {

using authoring::RgbImage;

enum class Scans { Baseline, Progressive, OneCoefficientEach };

// A JPEG of a flat colour, `components` samples a pixel in `space`, written by libjpeg.
std::vector<uint8_t> flatJpeg(unsigned width, unsigned height, J_COLOR_SPACE space, std::vector<uint8_t> pixel,
                              Scans scans) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = static_cast<int>(pixel.size());
    info.in_color_space = space;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    std::vector<jpeg_scan_info> script;
    if (scans == Scans::Progressive) jpeg_simple_progression(&info);
    if (scans == Scans::OneCoefficientEach) {
        // Valid, as the standard allows: the DC of all components, then every AC coefficient
        // of every component in a scan of its own.
        jpeg_scan_info dc{};
        dc.comps_in_scan = info.num_components;
        for (int c = 0; c < info.num_components; ++c) dc.component_index[c] = c;
        script.push_back(dc);
        for (int c = 0; c < info.num_components; ++c)
            for (int k = 1; k < 64; ++k) {
                jpeg_scan_info ac{};
                ac.comps_in_scan = 1;
                ac.component_index[0] = c;
                ac.Ss = k;
                ac.Se = k;
                script.push_back(ac);
            }
        info.scan_info = script.data();
        info.num_scans = static_cast<int>(script.size());
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(size_t{width} * pixel.size());
    for (size_t i = 0; i < row.size(); ++i) row[i] = pixel[i % pixel.size()];
    while (info.next_scanline < height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> bytes(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

std::string faultOf(const std::vector<uint8_t>& bytes) {
    try {
        authoring::readFullColourImage(bytes, "picture.jpg");
    } catch (const InputError& error) {
        return error.what();
    }
    return "";
}

TEST(Jpeg, DamagedOrCostlyPicturesAreRefusedWithTheirFault) {
    const std::vector<uint8_t> photo =
        readWholeFile(std::string(RETRACE_SOURCE_DIR) + "/tests/fixtures/authoring/photo.jpg");
    std::vector<uint8_t> cut = photo;
    cut.resize(photo.size() / 10);
    // A header that claims twice the rows the data holds (SOF0's height, big-endian).
    std::vector<uint8_t> tall = photo;
    for (size_t i = 0; i + 9 < tall.size(); ++i)
        if (tall[i] == 0xFF && (tall[i + 1] == 0xC0 || tall[i + 1] == 0xC2)) {
            const unsigned height = (tall[i + 5] << 8 | tall[i + 6]) * 2;
            tall[i + 5] = static_cast<uint8_t>(height >> 8);
            tall[i + 6] = static_cast<uint8_t>(height);
            break;
        }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string fault;
    };
    const Case cases[] = {
        {"a tenth of a photo", cut, "picture.jpg: broken JPEG: Premature end of JPEG file"},
        {"a header that claims more rows than the data holds", tall, "premature end of data"},
        {"a valid progressive JPEG of 190 scans", flatJpeg(64, 64, JCS_RGB, {200, 40, 40}, Scans::OneCoefficientEach),
         "picture.jpg: broken JPEG: more than 100 scans"},
        // 64 scans of 4 million pixels from a few kilobytes.
        {"a large flat picture of many scans in a small file",
         flatJpeg(2048, 2048, JCS_GRAYSCALE, {90}, Scans::OneCoefficientEach), "scans of 2048 x 2048 pixels from"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(faultOf(c.bytes).find(c.fault), std::string::npos) << faultOf(c.bytes);
    }
}

TEST(Jpeg, ReadsProgressiveGreyAndCmykPictures) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        authoring::Rgb8 colour;
    };
    // CMYK JPEGs carry inverted samples, as Photoshop writes them with its Adobe marker:
    // 255 is no ink. Red is magenta and yellow ink; light grey a quarter of black.
    const Case cases[] = {
        {"progressive RGB", flatJpeg(48, 32, JCS_RGB, {200, 40, 40}, Scans::Progressive), {200, 40, 40}},
        {"greyscale", flatJpeg(16, 16, JCS_GRAYSCALE, {90}, Scans::Baseline), {90, 90, 90}},
        {"CMYK red", flatJpeg(16, 16, JCS_CMYK, {255, 0, 0, 255}, Scans::Baseline), {255, 0, 0}},
        {"CMYK grey from black ink",
         flatJpeg(16, 16, JCS_CMYK, {255, 255, 255, 191}, Scans::Baseline),
         {191, 191, 191}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(faultOf(c.bytes), "");
        const RgbImage image = authoring::readFullColourImage(c.bytes, "picture.jpg");
        const authoring::Rgb8 p = image.pixels[image.pixels.size() / 2];
        EXPECT_NEAR(p.red, c.colour.red, 3);
        EXPECT_NEAR(p.green, c.colour.green, 3);
        EXPECT_NEAR(p.blue, c.colour.blue, 3);
    }
}

}  // namespace
