#pragma once
// The PC's first megabyte, as real-mode addresses reach it.
#include <cstdint>
#include <vector>

namespace pc {

constexpr uint32_t memoryBytes = 0x100000;
constexpr uint32_t frameMemoryLinear = 0xA0000;
constexpr uint32_t textMemoryLinear = 0xB8000;
constexpr uint32_t textMemoryBytes = 0x8000;

constexpr uint32_t linearAddress(uint16_t segment, uint16_t offset) {
    return (uint32_t{segment} << 4) + offset;
}

class Memory {
public:
    Memory() : bytes_(memoryBytes, 0) {}

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    uint8_t* at(uint32_t linear) { return bytes_.data() + (linear % memoryBytes); }
    const uint8_t* at(uint32_t linear) const { return bytes_.data() + (linear % memoryBytes); }

    uint8_t read8(uint32_t linear) const { return *at(linear); }
    void write8(uint32_t linear, uint8_t value) { *at(linear) = value; }
    uint16_t read16(uint32_t linear) const { return static_cast<uint16_t>(read8(linear) | read8(linear + 1) << 8); }
    void write16(uint32_t linear, uint16_t value) {
        write8(linear, static_cast<uint8_t>(value));
        write8(linear + 1, static_cast<uint8_t>(value >> 8));
    }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace pc
