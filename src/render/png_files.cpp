#include "render/png_files.h"

#include <algorithm>
#include <array>
#include <thread>
#include <vector>

#include "render/crt_look.h"
#include "render/png_writer.h"

namespace render {

PngFiles::PngFiles(const OutputFolder& folder)
    : folder_(folder), jobs_(std::clamp(std::thread::hardware_concurrency() / 4, 1u, 4u), 16) {}

void PngFiles::writeScanOut(const std::string& file, const pc::ScanOutImage& image) {
    pc::ScanOutImage copy;
    copy.width = image.width;
    copy.height = image.height;
    if (image.indices.empty()) {
        copy.pixels = image.pixels;
    } else {
        copy.indices = image.indices;
        copy.palette = image.palette;
    }
    add(file, [this, file, copy = std::move(copy)] { writeScanOutPng(folder_, file, copy); });
}

void PngFiles::writeCrtLook(const std::string& file, const pc::ScanOutImage& image, unsigned width,
                            unsigned height) {
    pc::ScanOutImage copy;
    copy.width = image.width;
    copy.height = image.height;
    copy.pixels = image.pixels;
    add(file, [this, file, copy = std::move(copy), width, height] {
        std::vector<uint32_t> rgb;
        drawCrtLook(copy, width, height, rgb);
        writeRgbPng(folder_, file, width, height, rgb.data());
    });
}

void PngFiles::writeVideoMemory(const std::string& file, const uint8_t* pixels, const uint8_t* dac) {
    std::array<uint8_t, 768> entries;
    std::copy(dac, dac + entries.size(), entries.begin());
    add(file, [this, file, indices = std::vector<uint8_t>(pixels, pixels + 64000), entries] {
        writeIndexedPng(folder_, file, 320, 200, indices.data(), entries.data());
    });
}

void PngFiles::add(const std::string& file, std::function<void()> write) {
    const uint64_t number = added_++;
    try {
        jobs_.add([this, number, file, write = std::move(write)] {
            try {
                write();
            } catch (...) {
                std::lock_guard lock(mutex_);
                firstFault_ = std::min(firstFault_, number);
                throw;
            }
            std::lock_guard lock(mutex_);
            written_.emplace_back(number, file);
        });
    } catch (...) {
        removeFilesAfterTheFault();
        throw;
    }
}

void PngFiles::wait() {
    try {
        jobs_.wait();
    } catch (...) {
        removeFilesAfterTheFault();
        throw;
    }
}

void PngFiles::removeFilesAfterTheFault() {
    std::lock_guard lock(mutex_);
    for (const auto& [number, file] : written_)
        if (number > firstFault_) folder_.remove(file);
}

}  // namespace render
