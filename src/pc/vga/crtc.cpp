#include "pc/vga/crtc.h"

namespace pc {

namespace {

constexpr std::array<uint8_t, Crtc::registerCount> textModeRegisters{
    0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF};
constexpr std::array<uint8_t, Crtc::registerCount> graphicsModeRegisters{
    0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF};

}  // namespace

uint16_t packedLineCompare(uint8_t lineCompareLow, uint8_t overflow, uint8_t maximumScanLine) {
    return static_cast<uint16_t>(lineCompareLow | ((overflow & 0x10) << 4) | ((maximumScanLine & 0x40) << 3));
}

uint8_t Crtc::readData() const {
    return index < registerCount ? registers[index] : 0xFF;
}

void Crtc::writeData(uint8_t value) {
    if (index < registerCount) registers[index] = value;
}

void Crtc::loadModeDefaults(uint8_t mode) {
    registers = mode == 0x13 ? graphicsModeRegisters : textModeRegisters;
    index = 0;
    // The mode set reprograms the timing with the display off: the new mode's first frame
    // starts from its own start address.
    latchStartAddress();
}

uint16_t Crtc::startAddress() const {
    return static_cast<uint16_t>(registers[0x0C] << 8 | registers[0x0D]);
}

AddressSize Crtc::addressSize() const {
    if (registers[0x14] & 0x40) return AddressSize::Doubleword;
    return (registers[0x17] & 0x40) ? AddressSize::Byte : AddressSize::Word;
}

uint16_t Crtc::rowAdvance() const {
    return static_cast<uint16_t>(registers[0x13] * 2);
}

unsigned Crtc::scanLinesPerRow() const {
    return ((registers[0x09] & 0x1Fu) + 1) * ((registers[0x09] & 0x80) ? 2 : 1);
}

uint16_t Crtc::planeAddress(uint16_t counter) const {
    switch (addressSize()) {
        case AddressSize::Byte:
            return counter;
        case AddressSize::Word: {
            const unsigned wrapBit = (registers[0x17] & 0x20) ? 15 : 13;
            return static_cast<uint16_t>(counter << 1 | ((counter >> wrapBit) & 1));
        }
        case AddressSize::Doubleword:
            break;
    }
    return static_cast<uint16_t>(counter << 2 | ((counter >> 12) & 3));
}

uint16_t Crtc::lineCompare() const {
    return packedLineCompare(registers[0x18], registers[0x07], registers[0x09]);
}

uint16_t Crtc::cursorAddress() const {
    return static_cast<uint16_t>(registers[0x0E] << 8 | registers[0x0F]);
}

uint8_t Crtc::cursorStartLine() const {
    return registers[0x0A] & 0x1F;
}

uint8_t Crtc::cursorEndLine() const {
    return registers[0x0B] & 0x1F;
}

bool Crtc::cursorDisabled() const {
    return (registers[0x0A] & 0x20) != 0;
}

}  // namespace pc
