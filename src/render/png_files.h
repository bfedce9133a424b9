#pragma once
// PNG files of many frames written on a few threads of their own: each file's encoding is
// independent of the others, and the run need not wait for any of them. Each call copies
// what its file needs, as the PC goes on and changes the image. The files stop at the first
// that fails, as if they were written one by one: any later one already written is removed.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/atomic_file.h"
#include "common/job_queue.h"
#include "pc/scan_out_image.h"

namespace render {

class PngFiles {
public:
    // The files are written into `folder`, which outlives this object.
    explicit PngFiles(const OutputFolder& folder);

    // As writeScanOutPng.
    void writeScanOut(const std::string& file, const pc::ScanOutImage& image);
    // The scan-out in the VGA monitor's look at width x height, as an RGB PNG.
    void writeCrtLook(const std::string& file, const pc::ScanOutImage& image, unsigned width, unsigned height);
    // Mode 0x13's video memory, 320 x 200 indexed, with the DAC's 256 entries of 6 bits.
    void writeVideoMemory(const std::string& file, const uint8_t* pixels, const uint8_t* dac);
    // Until every file is written; a file that failed throws here or at the next write.
    void wait();

private:
    void add(const std::string& file, std::function<void()> write);
    void removeFilesAfterTheFault();

    const OutputFolder& folder_;
    JobQueue jobs_;
    std::mutex mutex_;
    uint64_t added_ = 0;
    uint64_t firstFault_ = UINT64_MAX;
    std::vector<std::pair<uint64_t, std::string>> written_;
};

}  // namespace render
