#pragma once
// One image as the monitor received it between two vertical retraces.
#include <array>
#include <cstdint>
#include <vector>

#include "pc/screen_sizes.h"

namespace pc {

struct ScanOutImage {
    // graphicsScanWidth x graphicsScanLines in mode 0x13, textScanWidth x textScanLines in
    // text mode.
    unsigned width = 0;
    unsigned height = 0;
    // 0x00RRGGBB per dot, row by row.
    std::vector<uint32_t> pixels;
    // Mode 0x13 only (empty in text mode): the DAC index of every dot, and the DAC as
    // 0x00RRGGBB, so that writers with colour tables need not search the pixels for them.
    std::vector<uint8_t> indices;
    std::array<uint32_t, 256> palette{};
    // The retrace at which the image was composed, counted from 1.
    uint64_t retrace = 0;
};

}  // namespace pc
