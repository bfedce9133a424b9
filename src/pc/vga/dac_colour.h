#pragma once
// The DAC's six bits per component against the eight bits of image files.
#include <cstdint>

namespace pc {

// Widening repeats the top bits in the low ones, so 0 stays 0 and 63 becomes 255.
constexpr uint8_t widenDacComponent(uint8_t sixBits) {
    return static_cast<uint8_t>(((sixBits & 0x3F) << 2) | ((sixBits & 0x3F) >> 4));
}

// Narrowing keeps the top six bits: the exact inverse of widening.
constexpr uint8_t narrowToDacComponent(uint8_t eightBits) {
    return eightBits >> 2;
}

constexpr uint32_t dacEntryToRgb(const uint8_t* entry) {
    return (uint32_t{widenDacComponent(entry[0])} << 16) | (uint32_t{widenDacComponent(entry[1])} << 8) |
           widenDacComponent(entry[2]);
}

}  // namespace pc
