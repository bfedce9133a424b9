#pragma once
// One image as the monitor received it between two vertical retraces.
#include <array>
#include <cstdint>
#include <vector>

namespace pc {

// Mode 0x13 is scanned out as 400 lines of 320 dots (two scan lines per pixel row), text
// mode as 400 lines of 720 dots.
constexpr unsigned graphicsScanWidth = 320;
constexpr unsigned graphicsScanLines = 400;
constexpr unsigned textScanWidth = 720;
constexpr unsigned textScanLines = 400;
// Text mode's screen of cells, each 9 dots of the scan-out wide and a glyph's rows tall.
constexpr unsigned textColumns = 80;
constexpr unsigned textRows = 25;
constexpr unsigned textCellDots = 9;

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
