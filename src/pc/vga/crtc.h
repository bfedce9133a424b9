#pragma once
// The CRT controller's registers and the values the display reads from them.
#include <array>
#include <cstdint>

namespace pc {

// How the memory address counter reaches the adapter's memory: each count is a byte, a
// word or a doubleword of each plane (underline location bit 6, mode control bit 6).
enum class AddressSize : uint8_t { Byte, Word, Doubleword };

struct Crtc {
    static constexpr uint8_t registerCount = 0x19;
    std::array<uint8_t, registerCount> registers{};
    uint8_t index = 0;
    // The start address as the display uses it: the CRTC takes the registers' value at the
    // start of each vertical retrace, so a value written during a retrace shows only from
    // the frame after the next one.
    uint16_t latchedStartAddress = 0;

    uint8_t readData() const;
    void writeData(uint8_t value);

    void loadModeDefaults(uint8_t mode);

    uint16_t startAddress() const;
    void latchStartAddress() { latchedStartAddress = startAddress(); }
    AddressSize addressSize() const;
    // Counts of the memory address counter from one character row to the next: twice the
    // offset register.
    uint16_t rowAdvance() const;
    // Scan lines a character row lasts: maximum scan line + 1, doubled by the double-scan bit.
    unsigned scanLinesPerRow() const;
    // The address in each plane that counter value `counter` fetches. Word mode puts counter
    // bit 13 or 15 (address wrap select) into bit 0, doubleword mode bits 12 and 13 into bits
    // 0 and 1, the same bits chain-4 addressing puts the processor's bits 14 and 15 in.
    uint16_t planeAddress(uint16_t counter) const;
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
