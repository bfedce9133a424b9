#pragma once
// PNG files of many frames written on a few threads of their own: each file's encoding is
// independent of the others, and the run need not wait for any of them. Each call copies
// what its file needs, as the PC goes on and changes the image.
#include <cstdint>
#include <filesystem>

#include "common/job_queue.h"
#include "pc/scan_out.h"

namespace render {

class PngFiles {
public:
    PngFiles();

    // As writeScanOutPng.
    void writeScanOut(const std::filesystem::path& file, const pc::ScanOutImage& image);
    // Mode 0x13's video memory, 320 x 200 indexed, with the DAC's 256 entries of 6 bits.
    void writeVideoMemory(const std::filesystem::path& file, const uint8_t* pixels, const uint8_t* dac);
    // Until every file is written; a file that failed throws here or at the next write.
    void wait() { jobs_.wait(); }

private:
    JobQueue jobs_;
};

}  // namespace render
