#include "render/png_files.h"

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

#include "render/png_writer.h"

namespace render {

PngFiles::PngFiles() : jobs_(std::clamp(std::thread::hardware_concurrency() / 4, 1u, 4u), 16) {}

void PngFiles::writeScanOut(const std::filesystem::path& file, const pc::ScanOutImage& image) {
    pc::ScanOutImage copy;
    copy.width = image.width;
    copy.height = image.height;
    if (image.indices.empty()) {
        copy.pixels = image.pixels;
    } else {
        copy.indices = image.indices;
        copy.palette = image.palette;
    }
    jobs_.add([file, copy = std::move(copy)] { writeScanOutPng(file, copy); });
}

void PngFiles::writeVideoMemory(const std::filesystem::path& file, const uint8_t* pixels, const uint8_t* dac) {
    std::array<uint8_t, 768> entries;
    std::copy(dac, dac + entries.size(), entries.begin());
    jobs_.add([file, indices = std::vector<uint8_t>(pixels, pixels + 64000), entries] {
        writeIndexedPng(file, 320, 200, indices.data(), entries.data());
    });
}

}  // namespace render
