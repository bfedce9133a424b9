#include "pc/ansi_console.h"

#include <algorithm>

#include "pc/memory.h"
#include "pc/screen_sizes.h"
#include "pc/virtual_pc.h"

namespace pc {

namespace {

constexpr uint8_t escape = 0x1B;
constexpr unsigned columns = textColumns;
constexpr unsigned rows = textRows;

// ANSI's colour order (black, red, green, yellow, blue, magenta, cyan, white) as the
// attribute's blue, green and red bits.
constexpr uint8_t attributeColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool isControl(uint8_t byte) {
    return byte == 0x07 || byte == 0x08 || byte == 0x0A || byte == 0x0D;
}

}  // namespace

void AnsiConsole::write(VirtualPc& pc, uint8_t byte) {
    switch (state_) {
        case State::Text:
            if (byte == escape) {
                state_ = State::Escape;
                return;
            }
            // A character lands in the cursor's cell; the teletype keeps that cell's
            // attribute, so a set attribute goes there first.
            if (attributeSet_ && !isControl(byte) && pc.vga().mode == 0x03)
                pc.memory().write8(textMemoryLinear + (pc.cursorRow() * columns + pc.cursorColumn()) * 2 + 1,
                                   attribute_);
            pc.biosTeletype(byte);
            return;
        case State::Escape:
            if (byte == '[') {
                state_ = State::Sequence;
                parameters_.fill(0);
                parameterCount_ = 0;
            } else {
                state_ = State::Text;
            }
            return;
        case State::Sequence:
            if (byte >= '0' && byte <= '9') {
                if (parameterCount_ == 0) parameterCount_ = 1;
                if (parameterCount_ <= maximumParameters) {
                    uint16_t& value = parameters_[parameterCount_ - 1];
                    value = static_cast<uint16_t>(std::min(value * 10 + (byte - '0'), 9999));
                }
            } else if (byte == ';') {
                parameterCount_ = std::max(parameterCount_, 1u) + 1;
            } else if (byte != '=' && byte != '?') {
                state_ = State::Text;
                if (pc.vga().mode == 0x03) perform(pc, byte);
            }
            return;
    }
}

unsigned AnsiConsole::parameter(unsigned i, unsigned otherwise) const {
    return i < maximumParameters && parameters_[i] != 0 ? parameters_[i] : otherwise;
}

void AnsiConsole::clearCells(VirtualPc& pc, unsigned first, unsigned count) const {
    for (unsigned cell = first; cell < first + count; ++cell) {
        pc.memory().write8(textMemoryLinear + cell * 2, ' ');
        pc.memory().write8(textMemoryLinear + cell * 2 + 1, attribute_);
    }
}

void AnsiConsole::perform(VirtualPc& pc, uint8_t command) {
    const unsigned row = pc.cursorRow();
    const unsigned column = pc.cursorColumn();
    const auto moveTo = [&pc](unsigned toRow, unsigned toColumn) {
        pc.biosSetCursor(static_cast<uint8_t>(std::min(toRow, rows - 1)),
                         static_cast<uint8_t>(std::min(toColumn, columns - 1)));
    };
    switch (command) {
        case 'H':
        case 'f':
            moveTo(parameter(0, 1) - 1, parameter(1, 1) - 1);
            break;
        case 'A':
            moveTo(row - std::min(row, parameter(0, 1)), column);
            break;
        case 'B':
            moveTo(row + parameter(0, 1), column);
            break;
        case 'C':
            moveTo(row, column + parameter(0, 1));
            break;
        case 'D':
            moveTo(row, column - std::min(column, parameter(0, 1)));
            break;
        case 's':
            savedRow_ = static_cast<uint8_t>(row);
            savedColumn_ = static_cast<uint8_t>(column);
            break;
        case 'u':
            moveTo(savedRow_, savedColumn_);
            break;
        case 'J':
            clearCells(pc, 0, rows * columns);
            moveTo(0, 0);
            break;
        case 'K':
            clearCells(pc, row * columns + column, columns - column);
            break;
        case 'm':
            for (unsigned i = 0; i < std::max(parameterCount_, 1u) && i < maximumParameters; ++i) {
                const unsigned value = parameters_[i];
                if (value == 0) attribute_ = 0x07;
                if (value == 1) attribute_ |= 0x08;
                if (value == 5) attribute_ |= 0x80;
                if (value == 7) attribute_ = 0x70;
                if (value == 8) attribute_ = 0x00;
                if (value >= 30 && value <= 37) attribute_ = (attribute_ & 0xF8) | attributeColour[value - 30];
                if (value >= 40 && value <= 47)
                    attribute_ = static_cast<uint8_t>((attribute_ & 0x8F) | attributeColour[value - 40] << 4);
            }
            attributeSet_ = true;
            break;
        default:
            break;
    }
}

}  // namespace pc
