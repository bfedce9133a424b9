// DOS's console writing a message, as plain DOS shows it and as it obeys ANSI escape
// sequences with ANSI.SYS loaded (pc::PcSettings::ansiSys), the subset DOSBox 0.74 has.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc/memory.h"
#include "pc/virtual_pc.h"

namespace {

struct Console {
    pc::VirtualPc machine;

    explicit Console(bool ansiSys) : machine(pc::PcSettings{.ansiSys = ansiSys}) { machine.biosSetVideoMode(0x03); }

    // Writes `text` through INT 21h function 09h, from a buffer at 2000:0000.
    void write(const std::string& text) {
        const std::string message = text + "$";
        for (size_t i = 0; i < message.size(); ++i)
            machine.memory().write8(pc::linearAddress(0x2000, 0) + static_cast<uint32_t>(i), uint8_t(message[i]));
        machine.dosWriteString(0x2000, 0);
    }
    uint8_t character(unsigned row, unsigned column) const {
        return machine.memory().read8(pc::textMemoryLinear + (row * 80 + column) * 2);
    }
    uint8_t attribute(unsigned row, unsigned column) const {
        return machine.memory().read8(pc::textMemoryLinear + (row * 80 + column) * 2 + 1);
    }
    std::string row(unsigned row, unsigned columns) const {
        std::string text;
        for (unsigned column = 0; column < columns; ++column) text += char(character(row, column));
        return text;
    }
};

TEST(DosConsole, WithoutAnsiSysAnEscapeSequenceIsShownAsItStands) {
    Console console(false);
    console.write("A\x1b[2JB\x1b[1;31mC");
    EXPECT_EQ(console.row(0, 14), "A\x1b[2JB\x1b[1;31mC");
    EXPECT_EQ(console.attribute(0, 13), 0x07);
}

TEST(DosConsole, AnsiSysSequences) {
    struct Case {
        const char* name;
        std::string text;
        unsigned row, column;  // where the cursor ends
        std::string rowZero;   // the first 8 cells of row 0 ("" for no check)
    };
    const Case cases[] = {
        {"erase: the screen cleared, the cursor home", "junk\r\nmore\x1b[2JHi", 0, 2, "Hi      "},
        {"erase: every form clears the whole screen", "junk\x1b[0J", 0, 0, "        "},
        {"position, counted from 1", "\x1b[5;10Hx", 4, 10, ""},
        {"position: none or 0 is 1", "abc\x1b[Hz\x1b[;f", 0, 0, "zbc     "},
        {"position clamps to the screen", "\x1b[99;99H", 24, 79, ""},
        {"up and left", "\x1b[10;10H\x1b[3A\x1b[2D", 6, 7, ""},
        {"a move stops at the edge", "\x1b[3;3H\x1b[9A\x1b[9D", 0, 0, ""},
        {"down and right stop at the edge", "\x1b[99B\x1b[99C", 24, 79, ""},
        {"a count of none is one", "\x1b[5;5H\x1b[A\x1b[C", 3, 5, ""},
        {"saved and restored", "\x1b[3;3H\x1b[s\x1b[20;20H\x1b[u*", 2, 3, ""},
        {"erase to the line's end, the cursor stays", "abcdef\x1b[1;3H\x1b[K", 0, 2, "ab      "},
        {"modes and other letters are dropped", "a\x1b[?7hb\x1b[=1lc\x1b[5nd", 0, 4, "abcd    "},
        {"ESC without [ drops the next byte", "a\x1bXyz", 0, 3, "ayz     "},
        {"a bare line feed keeps the column, as on DOS", "ab\ncd", 1, 4, "ab      "},
    };
    for (const Case& c : cases) {
        Console console(true);
        console.write(c.text);
        EXPECT_EQ(console.machine.cursorRow(), c.row) << c.name;
        EXPECT_EQ(console.machine.cursorColumn(), c.column) << c.name;
        if (!c.rowZero.empty()) {
            EXPECT_EQ(console.row(0, 8), c.rowZero) << c.name;
        }
    }
}

TEST(DosConsole, AnsiSysAttributes) {
    struct Case {
        std::string text;
        uint8_t attribute;  // of the last character written
    };
    const Case cases[] = {
        {"x", 0x07},                   // the cell's own, as the teletype keeps it
        {"\x1b[1;31mx", 0x0C},         // bright red
        {"\x1b[44;37;5mx", 0x97},      // blinking grey on blue
        {"\x1b[32;1m\x1b[0mx", 0x07},  // reset
        {"\x1b[m\x1b[33mx", 0x06},     // none is 0; yellow without bright is brown
        {"\x1b[7mx", 0x70},            // reverse
        {"\x1b[8mx", 0x00},            // concealed
        {"\x1b[45m\x1b[36mx", 0x53},   // background kept when the foreground changes
    };
    for (const Case& c : cases) {
        Console console(true);
        console.write(c.text);
        EXPECT_EQ(console.character(0, 0), 'x') << c.text.substr(1);
        EXPECT_EQ(console.attribute(0, 0), c.attribute) << c.text.substr(1);
    }
    // Erasing fills with the attribute set; a tab's spaces take it too.
    Console console(true);
    console.write("\x1b[41m\x1b[2J\tz");
    EXPECT_EQ(console.attribute(24, 79), 0x47);
    EXPECT_EQ(console.attribute(0, 3), 0x47);
    EXPECT_EQ(console.character(0, 8), 'z');
}

}  // namespace
