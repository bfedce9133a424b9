// The picture as terminal cells: the 4:3 frame in half blocks, text mode as text in the
// colours on screen, and the bytes that bring a terminal from one grid to the next.
#include <gtest/gtest.h>

#include <random>

#include "display/frame.h"
#include "frontend/terminal_picture.h"
#include "pc/memory.h"
#include "pc/virtual_pc.h"

namespace {

using frontend::CellGrid;
using frontend::CellSampling;
using frontend::CellShape;
using frontend::Rect;
using frontend::TerminalCell;
using frontend::upperHalfBlock;

TEST(PlayerTerminalPicture, TheFrameIsFourToThreeInTheTerminalsOwnPixels) {
    struct Case {
        const char* name;
        unsigned columns, rows;
        CellShape cell;
        Rect frame;
    };
    const Case cases[] = {
        {"160 x 50, cells twice as tall as wide", 160, 50, {8, 16}, {13, 0, 133, 100}},
        {"160 x 50, cells 5 x 12: filled", 160, 50, {5, 12}, {0, 0, 160, 100}},
        {"80 x 24", 80, 24, {8, 16}, {8, 0, 64, 48}},
        {"tall and narrow: held back by the width", 40, 60, {8, 16}, {0, 45, 40, 30}},
        {"odd leftover half rows: a cell shared with the border", 100, 39, {8, 16}, {0, 1, 100, 75}},
        {"one cell", 1, 1, {8, 16}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const Rect frame = frontend::halfBlockFrame(c.columns, c.rows, c.cell);
        EXPECT_EQ(frame, c.frame) << c.name << ": got " << frame.x << "," << frame.y << " " << frame.width << "x"
                                  << frame.height;
    }
}

// A mode 0x13 image of 320 x 400 dots, each pixel row twice, drawn by a function of (x, row).
template <typename Colour>
display::Frame graphicsFrame(Colour colour) {
    display::Frame frame;
    frame.image.width = 320;
    frame.image.height = 400;
    frame.image.pixels.resize(320 * 400);
    for (unsigned y = 0; y < 400; ++y)
        for (unsigned x = 0; x < 320; ++x) frame.image.pixels[y * 320 + x] = colour(x, y / 2);
    return frame;
}

TEST(PlayerTerminalPicture, HalfBlocksAverageTheirPixelsAndLeaveTheBorderBlack) {
    // Columns alternate between two reds, so a cell two pixels wide shows their mean; the
    // picture's upper half is red, its lower half blue.
    const display::Frame frame = graphicsFrame([](unsigned x, unsigned row) -> uint32_t {
        if (row < 100) return x % 2 ? 0xF00000 : 0xE00000;
        return 0x0000FF;
    });
    CellGrid grid;
    // 160 x 50 cells of 5 x 12: 160 x 100 half-cell pixels, two by two of the picture's.
    frontend::composeCells(frame, 160, 50, {5, 12}, CellSampling::Average, grid);
    ASSERT_EQ(grid.cells.size(), 160u * 50u);
    EXPECT_EQ(grid.cells[0], (TerminalCell{U' ', 0xE80000, 0xE80000}));
    EXPECT_EQ(grid.cells[49 * 160 + 159], (TerminalCell{U' ', 0x0000FF, 0x0000FF}));

    // With 8 x 16 cells the frame is 133 columns wide, black either side of it.
    frontend::composeCells(frame, 160, 50, {8, 16}, CellSampling::Average, grid);
    const Rect box = frontend::halfBlockFrame(160, 50, {8, 16});
    EXPECT_EQ(grid.cells[10 * 160 + box.x - 1], (TerminalCell{U' ', 0, 0}));
    EXPECT_EQ(grid.cells[10 * 160 + box.x + box.width], (TerminalCell{U' ', 0, 0}));
    EXPECT_EQ(grid.cells[10 * 160 + box.x].background >> 16, 0xE8u);

    // One half row to spare: the frame starts in the middle of a cell, and red meets blue in
    // the middle of another.
    frontend::composeCells(frame, 160, 51, {5, 12}, CellSampling::Average, grid);
    ASSERT_EQ(frontend::halfBlockFrame(160, 51, {5, 12}).y, 1);
    EXPECT_EQ(grid.cells[80], (TerminalCell{upperHalfBlock, 0, 0xE80000})) << "top border over the first row";
    EXPECT_EQ(grid.cells[25 * 160 + 80], (TerminalCell{upperHalfBlock, 0xE80000, 0x0000FF}));

    // Nearest pixels: each half-cell pixel one of the picture's own colours.
    frontend::composeCells(frame, 160, 50, {5, 12}, CellSampling::Nearest, grid);
    for (unsigned column = 0; column < 160; ++column) {
        const uint32_t upper = grid.cells[10 * 160 + column].foreground;
        EXPECT_TRUE(upper == 0xF00000 || upper == 0xE00000) << std::hex << upper << " at column " << column;
        EXPECT_EQ(grid.cells[40 * 160 + column], (TerminalCell{U' ', 0x0000FF, 0x0000FF}));
    }
}

TEST(PlayerTerminalPicture, ComposingOnlyWhatChangedGivesTheWholeComposition) {
    const display::Frame before = graphicsFrame([](unsigned x, unsigned row) { return x * 0x010203 + row * 0x0300; });
    // A band in the middle changes, as the scroll text's does; a single dot near the foot too.
    display::Frame after = before;
    for (unsigned y = 150; y < 230; ++y)
        for (unsigned x = 0; x < 320; ++x) after.image.pixels[y * 320 + x] ^= 0x00FF00;
    after.image.pixels[391 * 320 + 77] = 0xFFFFFF;
    for (const CellSampling sampling : {CellSampling::Nearest, CellSampling::Average}) {
        CellGrid fresh, reused;
        frontend::composeCells(after, 97, 41, {8, 16}, sampling, fresh);
        frontend::composeCells(before, 97, 41, {8, 16}, sampling, reused);
        frontend::composeCells(after, 97, 41, {8, 16}, sampling, reused, &before);
        EXPECT_EQ(reused.cells, fresh.cells) << (sampling == CellSampling::Nearest ? "nearest" : "average");
    }
}

TEST(PlayerTerminalPicture, TextModeShowsTheCharactersInTheColoursOnScreen) {
    pc::VirtualPc pc;
    uint8_t* cells = pc.memory().at(pc::textMemoryLinear);
    for (unsigned i = 0; i < 2000; ++i) cells[i * 2] = ' ', cells[i * 2 + 1] = 0x07;
    const uint8_t text[] = {'H', 0x1E, 0xDB, 0x1E, 0xC4, 0x4F};  // yellow on blue, white on red
    std::copy(std::begin(text), std::end(text), cells + (2 * 80 + 3) * 2);
    display::Frame frame;
    display::composeFrame(pc, pc.composeImage(), frame);

    CellGrid grid;
    frontend::composeCells(frame, 100, 30, {8, 16}, CellSampling::Nearest, grid);
    // 80 x 25 centred in 100 x 30: from column 10, row 2.
    const auto at = [&](unsigned row, unsigned column) { return grid.cells[(row + 2) * 100 + column + 10]; };
    EXPECT_EQ(at(2, 3), (TerminalCell{U'H', 0xFFFF55, 0x0000AA}));
    // The full block shows no background: a blank of its colour looks the same.
    EXPECT_EQ(at(2, 4), (TerminalCell{U' ', 0xFFFF55, 0xFFFF55}));
    EXPECT_EQ(at(2, 5), (TerminalCell{U'\u2500', 0xFFFFFF, 0xAA0000}));
    EXPECT_EQ(at(0, 0), (TerminalCell{U' ', 0, 0}));
    EXPECT_EQ(grid.cells[0], (TerminalCell{U' ', 0, 0}));

    // Too small a terminal for 80 x 25: the text screen's dots in half blocks.
    frontend::composeCells(frame, 60, 20, {8, 16}, CellSampling::Nearest, grid);
    EXPECT_TRUE(std::any_of(grid.cells.begin(), grid.cells.end(),
                            [](const TerminalCell& cell) { return cell.character == upperHalfBlock; }));
}

// The terminal reads the cells the display shows: from the start address the scan-out used,
// in the blink phase of the frame's retrace, with the cursor where it reaches the glyph rows
// that decide a cell's colours (it covers a blank with the foreground, as on the monitor).
TEST(PlayerTerminalPicture, TextModeReadsTheCellsOnScreenInTheirBlinkPhase) {
    constexpr uint32_t grey = 0xAAAAAA, yellow = 0xFFFF55, blue = 0x0000AA;
    const TerminalCell blinkingOn{U'B', yellow, blue}, blinkingOff{U' ', blue, blue};
    const TerminalCell cursorOn{U' ', grey, grey}, blank{U' ', 0, 0};
    struct Case {
        const char* name;
        uint64_t retrace;
        uint16_t startAddress;
        uint8_t cursorStart, cursorEnd;
        TerminalCell blinking, underCursor;
    };
    const Case cases[] = {
        {"both phases on", 1, 0, 13, 14, blinkingOn, cursorOn},
        {"characters off, cursor on", 16, 0, 13, 14, blinkingOff, cursorOn},
        {"cursor off", 8, 0, 13, 14, blinkingOn, blank},
        {"both off", 24, 0, 13, 14, blinkingOff, blank},
        {"a row further into memory", 1, 80, 13, 14, blinkingOn, cursorOn},
        {"the cursor below the rows that decide colours", 1, 0, 14, 15, blinkingOn, blank},
    };
    for (const Case& c : cases) {
        pc::VirtualPc pc;
        uint8_t* memory = pc.memory().at(pc::textMemoryLinear);
        for (unsigned i = 0; i < 4000; ++i) memory[i * 2] = ' ', memory[i * 2 + 1] = 0x07;
        // Memory cells 81 and 83: a blinking yellow B on blue, and the cursor over a blank.
        memory[81 * 2] = 'B', memory[81 * 2 + 1] = 0x9E;
        pc.biosSetCursor(1, 3);
        for (const auto [index, value] : {std::pair<uint8_t, uint8_t>{0x0A, c.cursorStart},
                                          {0x0B, c.cursorEnd},
                                          {0x0C, c.startAddress >> 8},
                                          {0x0D, c.startAddress & 0xFF}}) {
            pc.out8(0x3D4, index);
            pc.out8(0x3D5, value);
        }
        pc.vga().crtc.latchStartAddress();
        display::Frame frame;
        display::composeFrameAt(pc, c.retrace, frame);
        CellGrid grid;
        frontend::composeCells(frame, 80, 25, {8, 16}, CellSampling::Nearest, grid);
        const unsigned row = 1 - c.startAddress / 80;
        EXPECT_EQ(grid.cells[row * 80 + 1], c.blinking) << c.name;
        EXPECT_EQ(grid.cells[row * 80 + 3], c.underCursor) << c.name;
        EXPECT_EQ(grid.cells[row * 80 + 2], blank) << c.name;
    }
}

// Just enough of a terminal to play back what CellWriter sends: cursor position, cursor
// forward, 24-bit colours, characters; no line wrap.
struct ModelTerminal {
    unsigned columns, rows;
    std::vector<TerminalCell> cells;
    unsigned row = 0, column = 0;
    uint32_t foreground = 0xABCDEF, background = 0x123456;

    ModelTerminal(unsigned c, unsigned r) : columns(c), rows(r), cells(c * r, TerminalCell{U'?', 1, 2}) {}

    // What a cell shows, in the form the composer gives: the two halves of a block cell.
    TerminalCell visible(char32_t c) const {
        uint32_t top = foreground, bottom = background;
        if (c == U' ') top = background;
        if (c == frontend::lowerHalfBlock) std::swap(top, bottom);
        if (c == frontend::fullBlock) bottom = foreground;
        if (c != U' ' && c != upperHalfBlock && c != frontend::lowerHalfBlock && c != frontend::fullBlock)
            return {c, foreground, background};
        return top == bottom ? TerminalCell{U' ', top, top} : TerminalCell{upperHalfBlock, top, bottom};
    }

    void play(const std::string& bytes) {
        for (size_t i = 0; i < bytes.size();) {
            if (bytes[i] == '\x1b') {
                ASSERT_EQ(bytes[i + 1], '[');
                size_t end = i + 2;
                while (!std::isalpha(static_cast<unsigned char>(bytes[end]))) ++end;
                std::vector<unsigned> numbers;
                std::string field;
                for (char c : bytes.substr(i + 2, end - i - 2) + ";") {
                    if (c == ';') {
                        numbers.push_back(field.empty() ? 0 : std::stoul(field));
                        field.clear();
                    } else {
                        field += c;
                    }
                }
                const char final = bytes[end];
                if (final == 'H') {
                    row = numbers.at(0) - 1, column = numbers.at(1) - 1;
                } else if (final == 'C') {
                    column = std::min(columns - 1, column + numbers.at(0));
                } else if (final == 'm') {
                    for (size_t n = 0; n < numbers.size(); n += 5) {
                        ASSERT_EQ(numbers.at(n + 1), 2u);
                        const uint32_t colour = numbers.at(n + 2) << 16 | numbers.at(n + 3) << 8 | numbers.at(n + 4);
                        (numbers[n] == 38 ? foreground : background) = colour;
                    }
                } else {
                    FAIL() << "unexpected sequence ending in " << final;
                }
                i = end + 1;
                continue;
            }
            char32_t c = static_cast<unsigned char>(bytes[i]);
            size_t length = 1;
            if (c >= 0xE0) {
                c = (c & 0x0F) << 12 | (bytes[i + 1] & 0x3F) << 6 | (bytes[i + 2] & 0x3F), length = 3;
            } else if (c >= 0xC0) {
                c = (c & 0x1F) << 6 | (bytes[i + 1] & 0x3F), length = 2;
            }
            ASSERT_LT(row, rows);
            ASSERT_LT(column, columns);
            cells[row * columns + column] = visible(c);
            if (column + 1 < columns) ++column;
            i += length;
        }
    }
};

TEST(PlayerTerminalPicture, TheChangesSentBringTheTerminalToEachNewGrid) {
    std::mt19937 random(18);
    const uint32_t colours[] = {0x000000, 0xFF0000, 0x00FF00, 0x102030};
    const char32_t characters[] = {U' ', upperHalfBlock, U'A'};
    CellGrid wanted{7, 5, std::vector<TerminalCell>(35)};
    const auto randomCell = [&] {
        const uint32_t background = colours[random() % 4];
        const char32_t c = characters[random() % 3];
        const uint32_t foreground = c == U' ' ? background : colours[random() % 4];
        if (c == upperHalfBlock && foreground == background) return TerminalCell{U' ', background, background};
        return TerminalCell{c, foreground, background};
    };
    for (TerminalCell& cell : wanted.cells) cell = randomCell();

    ModelTerminal terminal(7, 5);
    CellGrid shown;
    frontend::CellWriter writer;
    std::string out;
    writer.appendChanges(wanted, shown, out);
    terminal.play(out);
    ASSERT_EQ(terminal.cells, wanted.cells) << "the first frame, sent whole";

    for (int round = 0; round < 200; ++round) {
        const unsigned changes = random() % 6;
        for (unsigned n = 0; n < changes; ++n) wanted.cells[random() % 35] = randomCell();
        out.clear();
        writer.appendChanges(wanted, shown, out);
        terminal.play(out);
        ASSERT_EQ(terminal.cells, wanted.cells) << "round " << round;
        if (changes == 0) {
            EXPECT_EQ(out, "") << "nothing changed, yet bytes were sent";
        }
    }

    // One cell changed: one move, its colours, its character.
    wanted.cells[2 * 7 + 3] = {upperHalfBlock, 0x010203, 0x040506};
    out.clear();
    writer.appendChanges(wanted, shown, out);
    EXPECT_EQ(out, "\x1b[3;4H\x1b[38;2;1;2;3;48;2;4;5;6m\u2580");

    // After forget, every cell is sent again and every colour set again.
    writer.forget();
    ModelTerminal cleared(7, 5);
    shown = CellGrid{};
    out.clear();
    writer.appendChanges(wanted, shown, out);
    cleared.play(out);
    EXPECT_EQ(cleared.cells, wanted.cells);
}

}  // namespace
