#pragma once
// The sizes of the two screens the PC shows: what the monitor receives between two
// retraces, and the text screen DOS writes into.
namespace pc {

// Mode 0x13 is scanned out as 400 lines of 320 dots, two scan lines per pixel row of its
// 320 x 200 picture; text mode as 400 lines of 720 dots, 9 x 16 to a character cell.
constexpr unsigned graphicsScanWidth = 320;
constexpr unsigned graphicsScanLines = 400;
constexpr unsigned graphicsPixelRows = graphicsScanLines / 2;
constexpr unsigned textScanWidth = 720;
constexpr unsigned textScanLines = 400;

// Mode 0x03's 80 x 25 cells, a character byte and an attribute byte each, row by row.
constexpr unsigned textColumns = 80;
constexpr unsigned textRows = 25;
constexpr unsigned textCellBytes = textColumns * textRows * 2;
// A cell is 9 dots of the scan-out wide.
constexpr unsigned textCellDots = 9;

}  // namespace pc
