// The video BIOS services of the virtual PC: mode sets, the DAC block services and the
// teletype output DOS writes through.
#include "pc/screen_sizes.h"
#include "pc/timing.h"
#include "pc/vga/default_palettes.h"
#include "pc/virtual_pc.h"

namespace pc {

namespace {

constexpr uint32_t biosCursorColumn = 0x450;
constexpr uint32_t biosCursorRow = 0x451;
constexpr uint32_t biosVideoMode = 0x449;
constexpr uint8_t blankAttribute = 0x07;

}  // namespace

void VirtualPc::biosSetVideoMode(uint8_t mode) {
    spendMicroseconds(settings_.biosCosts.modeSetMicroseconds);
    // Modes other than the two the show uses are not modelled; they fall back to text.
    vga_.mode = mode == 0x13 ? 0x13 : 0x03;
    memory_.write8(biosVideoMode, vga_.mode);
    vga_.crtc.loadModeDefaults(vga_.mode);
    vga_.dac = Dac{};
    vga_.dac.entries = vga_.mode == 0x13 ? graphicsModeDefaultDac() : textModeDefaultDac();
    uint8_t* window = memory_.at(frameMemoryLinear);
    for (uint32_t i = 0; i < 0x20000; ++i) window[i] = 0;
    if (vga_.mode == 0x03) {
        for (uint32_t cell = 0; cell < textMemoryBytes / 2; ++cell) {
            memory_.write8(textMemoryLinear + cell * 2, ' ');
            memory_.write8(textMemoryLinear + cell * 2 + 1, blankAttribute);
        }
    }
    biosSetCursor(0, 0);
}

void VirtualPc::biosSetDacBlock(uint16_t first, uint16_t count, uint32_t tableLinear) {
    spendNanoseconds(uint64_t{settings_.biosCosts.dacBlockNanosecondsPerEntry} * count);
    vga_.dac.setWriteIndex(static_cast<uint8_t>(first));
    for (uint32_t i = 0; i < uint32_t{count} * 3; ++i) vga_.dac.writeData(memory_.read8(tableLinear + i));
}

void VirtualPc::biosReadDacBlock(uint16_t first, uint16_t count, uint32_t tableLinear) {
    spendNanoseconds(uint64_t{settings_.biosCosts.dacBlockNanosecondsPerEntry} * count);
    vga_.dac.setReadIndex(static_cast<uint8_t>(first));
    for (uint32_t i = 0; i < uint32_t{count} * 3; ++i) memory_.write8(tableLinear + i, vga_.dac.readData());
}

uint8_t VirtualPc::cursorRow() const {
    return memory_.read8(biosCursorRow);
}

uint8_t VirtualPc::cursorColumn() const {
    return memory_.read8(biosCursorColumn);
}

void VirtualPc::biosSetCursor(uint8_t row, uint8_t column) {
    memory_.write8(biosCursorRow, row);
    memory_.write8(biosCursorColumn, column);
    const uint16_t cell = static_cast<uint16_t>(row * textColumns + column);
    vga_.crtc.registers[0x0E] = static_cast<uint8_t>(cell >> 8);
    vga_.crtc.registers[0x0F] = static_cast<uint8_t>(cell);
}

void VirtualPc::biosTeletype(uint8_t character) {
    if (vga_.mode != 0x03) return;
    uint8_t row = cursorRow();
    uint8_t column = cursorColumn();
    switch (character) {
        case 0x07:
            return;
        case 0x08:
            if (column > 0) --column;
            break;
        case 0x0A:
            ++row;
            break;
        case 0x0D:
            column = 0;
            break;
        default:
            // The teletype writes the character and keeps the cell's attribute.
            memory_.write8(textMemoryLinear + (uint32_t{row} * textColumns + column) * 2, character);
            if (++column == textColumns) {
                column = 0;
                ++row;
            }
            break;
    }
    if (row == textRows) {
        uint8_t* cells = memory_.at(textMemoryLinear);
        for (uint32_t i = 0; i < uint32_t{textColumns} * (textRows - 1) * 2; ++i) cells[i] = cells[i + textColumns * 2];
        for (uint32_t c = 0; c < textColumns; ++c) {
            cells[(uint32_t{textRows - 1} * textColumns + c) * 2] = ' ';
            cells[(uint32_t{textRows - 1} * textColumns + c) * 2 + 1] = blankAttribute;
        }
        row = textRows - 1;
    }
    biosSetCursor(row, column);
}

}  // namespace pc
