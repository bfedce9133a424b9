#include "render/ansi_screen.h"

#include "common/cp437.h"
#include "pc/screen_sizes.h"

namespace render {

namespace {

constexpr unsigned columns = pc::textColumns;
constexpr unsigned rows = pc::textRows;

// The VGA's colour bits are blue, green, red from bit 0; ANSI counts red, green, blue.
unsigned ansiColour(unsigned vgaColour) {
    return ((vgaColour & 1) << 2) | (vgaColour & 2) | ((vgaColour & 4) >> 2);
}

std::string selectGraphicRendition(uint8_t attribute) {
    const unsigned foreground = attribute & 0x0F;
    std::string sgr = "\x1b[0;";
    sgr += std::to_string((foreground & 0x08 ? 90 : 30) + ansiColour(foreground & 0x07));
    sgr += ';';
    sgr += std::to_string(40 + ansiColour((attribute >> 4) & 0x07));
    if (attribute & 0x80) sgr += ";5";
    return sgr + "m";
}

bool blankOnBlack(uint8_t character, uint8_t attribute) {
    return (character == ' ' || character == 0 || character == 0xFF) && (attribute & 0x70) == 0;
}

}  // namespace

std::string textScreenAsAnsi(const uint8_t* cells, unsigned cursorRow, unsigned cursorColumn) {
    std::string text;
    for (unsigned row = 0; row < rows; ++row) {
        const uint8_t* line = cells + row * columns * 2;
        unsigned end = columns;
        while (end > 0 && blankOnBlack(line[(end - 1) * 2], line[(end - 1) * 2 + 1])) --end;
        int current = -1;
        for (unsigned column = 0; column < end; ++column) {
            const uint8_t attribute = line[column * 2 + 1];
            if (attribute != current) {
                text += selectGraphicRendition(attribute);
                current = attribute;
            }
            text += cp437::toUtf8(line[column * 2]);
        }
        if (current >= 0) text += "\x1b[0m";
        if (row + 1 < rows) text += '\n';
    }
    if (cursorRow >= rows) cursorRow = rows - 1;
    if (cursorColumn >= columns) cursorColumn = columns - 1;
    if (cursorRow + 1 < rows) text += "\x1b[" + std::to_string(rows - 1 - cursorRow) + "A";
    text += '\r';
    if (cursorColumn > 0) text += "\x1b[" + std::to_string(cursorColumn) + "C";
    return text;
}

}  // namespace render
