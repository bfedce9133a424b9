// The text screen for a terminal: code page 437 in UTF-8 and attributes as ANSI colours.
#include "render/ansi_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Cell {
    unsigned row, column;
    uint8_t character, attribute;
};

std::vector<uint8_t> screenWith(std::initializer_list<Cell> cells) {
    std::vector<uint8_t> screen(4000);
    for (size_t i = 0; i < screen.size(); i += 2) {
        screen[i] = ' ';
        screen[i + 1] = 0x07;
    }
    for (const Cell& cell : cells) {
        screen[(cell.row * 80 + cell.column) * 2] = cell.character;
        screen[(cell.row * 80 + cell.column) * 2 + 1] = cell.attribute;
    }
    return screen;
}

std::vector<std::string> rowsOf(const std::string& text) {
    std::vector<std::string> rows(1);
    for (char c : text) {
        if (c == '\n') {
            rows.emplace_back();
        } else {
            rows.back() += c;
        }
    }
    return rows;
}

TEST(AnsiScreen, CellsBecomeCharactersAndColours) {
    const std::vector<uint8_t> screen = screenWith({
        // A box corner and line in bright yellow on blue, as end screens draw their frames.
        {0, 2, 0xC9, 0x1E},
        {0, 3, 0xCD, 0x1E},
        {0, 4, 0xBB, 0x1E},
        // Blinking bright white on red.
        {1, 0, 'A', 0xCF},
        // The dark colours: the VGA counts blue, green, red from bit 0, ANSI red first.
        {2, 0, 'b', 0x01},
        {2, 1, 'g', 0x02},
        {2, 2, 'r', 0x04},
        {2, 3, 'y', 0x06},
        {2, 4, 'd', 0x08},
        // A blank on blue still shows; one on black at the end of the row is left out.
        {3, 0, 0xB0, 0x07},
        {3, 1, ' ', 0x10},
        {3, 2, ' ', 0x07},
        // The symbols of the control-code bytes, and the blank 0xFF.
        {4, 0, 0x01, 0x07},
        {4, 1, 0xFF, 0x07},
        {4, 2, 0x7F, 0x07},
    });
    const std::vector<std::string> rows = rowsOf(render::textScreenAsAnsi(screen.data(), 24, 0));
    ASSERT_EQ(rows.size(), 25u);
    const std::string expected[] = {
        "\x1b[0;37;40m  \x1b[0;93;44m╔═╗\x1b[0m",
        "\x1b[0;97;41;5mA\x1b[0m",
        "\x1b[0;34;40mb\x1b[0;32;40mg\x1b[0;31;40mr\x1b[0;33;40my\x1b[0;90;40md\x1b[0m",
        "\x1b[0;37;40m░\x1b[0;30;44m \x1b[0m",
        "\x1b[0;37;40m☺ ⌂\x1b[0m",
    };
    for (unsigned row = 0; row < std::size(expected); ++row) EXPECT_EQ(rows[row], expected[row]) << "row " << row;
    for (unsigned row = 5; row < 24; ++row) EXPECT_EQ(rows[row], "") << "row " << row;
    EXPECT_EQ(rows[24], "\r");
}

TEST(AnsiScreen, TheCursorGoesBackWhereDosLeftIt) {
    const std::vector<uint8_t> screen = screenWith({{24, 0, 'x', 0x07}});
    struct Case {
        unsigned row, column;
        std::string tail;
    };
    for (const Case& c : {Case{8, 0, "\x1b[16A\r"}, Case{23, 12, "\x1b[1A\r\x1b[12C"}, Case{24, 5, "\r\x1b[5C"},
                          Case{0, 79, "\x1b[24A\r\x1b[79C"}}) {
        const std::string text = render::textScreenAsAnsi(screen.data(), c.row, c.column);
        const std::string lastRow = "\x1b[0;37;40mx\x1b[0m";
        ASSERT_GE(text.size(), lastRow.size() + c.tail.size());
        EXPECT_EQ(text.substr(text.size() - c.tail.size() - lastRow.size()), lastRow + c.tail)
            << "cursor at " << c.row << "," << c.column;
    }
}

}  // namespace
