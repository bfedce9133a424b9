#pragma once
// The CRT controller's registers and the values the display reads from them.
#include <array>
#include <cstdint>

namespace pc {

struct Crtc {
    static constexpr uint8_t registerCount = 0x19;
    std::array<uint8_t, registerCount> registers{};
    uint8_t index = 0;

    uint8_t readData() const;
    void writeData(uint8_t value);

    void loadModeDefaults(uint8_t mode);

    uint16_t startAddress() const;
    // Ten bits: register 0x18, bit 4 of the overflow register, bit 6 of maximum scan line.
    uint16_t lineCompare() const;
    uint16_t cursorAddress() const;
    uint8_t cursorStartLine() const;
    uint8_t cursorEndLine() const;
    bool cursorDisabled() const;
};

// The line compare value packed into and out of its three registers.
uint16_t packedLineCompare(uint8_t lineCompareLow, uint8_t overflow, uint8_t maximumScanLine);

}  // namespace pc
