#include "machine/vga.h"

RETRACE_RUN_LOCAL volatile bool retraceSeenByInterrupt = false;

namespace {

constexpr uint8_t crtcOverflow = 0x07;
constexpr uint8_t crtcMaximumScanLine = 0x09;
constexpr uint8_t crtcStartAddressHigh = 0x0C;
constexpr uint8_t crtcStartAddressLow = 0x0D;
constexpr uint8_t crtcLineCompare = 0x18;
constexpr uint8_t overflowLineCompareBit8 = 0x10;
constexpr uint8_t maximumScanLineLineCompareBit9 = 0x40;

uint8_t readCrtc(uint8_t index) {
    portOut8(crtcIndexPort, index);
    return portIn8(crtcDataPort);
}

void writeCrtc(uint8_t index, uint8_t value) {
    portOut8(crtcIndexPort, index);
    portOut8(crtcDataPort, value);
}

}  // namespace

void setVideoMode(uint8_t mode) {
    biosSetVideoMode(mode);
}

void setDacBlock(uint16_t first, uint16_t count, const uint8_t RETRACE_SHOW* table) {
    biosSetDacBlock(first, count, table);
}

void readDacBlock(uint16_t first, uint16_t count, uint8_t RETRACE_SHOW* table) {
    biosReadDacBlock(first, count, table);
}

void writeDacRange(uint8_t first, const uint8_t RETRACE_SHOW* bytes, uint16_t byteCount) {
    portOut8(dacWriteIndexPort, first);
    portOutBytes(dacDataPort, bytes, byteCount);
}

void waitRetrace() {
    while (portIn8(inputStatusPort) & verticalRetraceBit) {
    }
    retraceSeenByInterrupt = false;
    while (!(portIn8(inputStatusPort) & verticalRetraceBit) && !retraceSeenByInterrupt) {
    }
}

void noteRetraceSignal() {
    if (portIn8(inputStatusPort) & verticalRetraceBit) retraceSeenByInterrupt = true;
}

void setStartAddress(uint16_t value) {
    disableInterrupts();
    portOut16(crtcIndexPort, static_cast<uint16_t>((value & 0xFF00) | crtcStartAddressHigh));
    portOut16(crtcIndexPort, static_cast<uint16_t>((value << 8) | crtcStartAddressLow));
    enableInterrupts();
}

void setSplitLine(uint16_t value) {
    waitRetrace();
    writeCrtc(crtcLineCompare, static_cast<uint8_t>(value));
    uint8_t overflow = readCrtc(crtcOverflow) & static_cast<uint8_t>(~overflowLineCompareBit8);
    if (value & 0x100) overflow |= overflowLineCompareBit8;
    writeCrtc(crtcOverflow, overflow);
    writeCrtc(crtcMaximumScanLine,
              readCrtc(crtcMaximumScanLine) & static_cast<uint8_t>(~maximumScanLineLineCompareBit9));
}
