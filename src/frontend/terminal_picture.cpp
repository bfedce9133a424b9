#include "frontend/terminal_picture.h"

#include <algorithm>

#include "common/cp437.h"
#include "pc/text_font.h"

namespace frontend {

namespace {

constexpr unsigned textColumns = 80;
constexpr unsigned textRows = 25;
constexpr unsigned dotsPerCharacter = 9;
// The cursor's lines at the foot of a cell never decide a character's colours.
constexpr unsigned glyphRowsSampled = 14;

// The average colour of a block of the image.
uint32_t averageColour(const LiveFrame& frame, unsigned x0, unsigned x1, unsigned y0, unsigned y1) {
    unsigned red = 0, green = 0, blue = 0;
    for (unsigned y = y0; y < y1; ++y) {
        const uint32_t* row = frame.pixels.data() + size_t(y) * frame.width;
        for (unsigned x = x0; x < x1; ++x) {
            red += row[x] >> 16 & 0xFF;
            green += row[x] >> 8 & 0xFF;
            blue += row[x] & 0xFF;
        }
    }
    const unsigned count = (x1 - x0) * (y1 - y0);
    const auto mean = [count](unsigned sum) { return (sum + count / 2) / count; };
    return mean(red) << 16 | mean(green) << 8 | mean(blue);
}

// Source spans of the image for each of n target pixels: [starts[i], starts[i + 1]), never empty.
std::vector<unsigned> spans(unsigned source, int target) {
    std::vector<unsigned> starts(target + 1);
    for (int i = 0; i <= target; ++i) starts[i] = static_cast<unsigned>(uint64_t{source} * i / target);
    for (int i = 0; i < target; ++i) starts[i + 1] = std::max(starts[i + 1], std::min(starts[i] + 1, source));
    return starts;
}

void composeHalfBlocks(const LiveFrame& frame, CellShape shape, CellGrid& grid) {
    const Rect box = halfBlockFrame(grid.columns, grid.rows, shape);
    if (box.width <= 0 || box.height <= 0 || frame.width == 0 || frame.height == 0) return;
    const std::vector<unsigned> xs = spans(frame.width, box.width);
    const std::vector<unsigned> ys = spans(frame.height, box.height);
    const auto pixel = [&](int x, int y) -> uint32_t {
        x -= box.x, y -= box.y;
        if (x < 0 || y < 0 || x >= box.width || y >= box.height) return 0;
        return averageColour(frame, xs[x], xs[x + 1], ys[y], ys[y + 1]);
    };
    for (unsigned row = 0; row < grid.rows; ++row)
        for (unsigned column = 0; column < grid.columns; ++column) {
            const uint32_t top = pixel(column, row * 2), bottom = pixel(column, row * 2 + 1);
            TerminalCell& cell = grid.cells[row * grid.columns + column];
            cell = top == bottom ? TerminalCell{U' ', bottom, bottom} : TerminalCell{upperHalfBlock, top, bottom};
        }
}

// Each character with the colours the image shows it in, so that fades and blinking show
// as they do on the monitor.
void composeText(const LiveFrame& frame, CellGrid& grid) {
    const pc::TextFont& font = pc::textFont();
    const unsigned left = (grid.columns - textColumns) / 2, top = (grid.rows - textRows) / 2;
    for (unsigned row = 0; row < textRows; ++row)
        for (unsigned column = 0; column < textColumns; ++column) {
            const uint8_t character = frame.textCells[(row * textColumns + column) * 2];
            std::optional<uint32_t> ink, paper;
            for (unsigned y = 0; y < glyphRowsSampled && !(ink && paper); ++y) {
                const uint8_t bits = font.glyphRow(character, y);
                for (unsigned x = 0; x < 8; ++x) {
                    const uint32_t dot =
                        frame.pixels[size_t(row * pc::fontGlyphRows + y) * frame.width + column * dotsPerCharacter + x];
                    (bits & (0x80 >> x) ? ink : paper) = dot;
                }
            }
            const uint32_t background = paper.value_or(ink.value_or(0));
            const uint32_t foreground = ink.value_or(background);
            TerminalCell& cell = grid.cells[(top + row) * grid.columns + left + column];
            cell = foreground == background ? TerminalCell{U' ', background, background}
                                            : TerminalCell{cp437::toUnicode(character), foreground, background};
        }
}

void appendNumber(std::string& out, unsigned value) {
    char digits[12];
    int length = 0;
    do {
        digits[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (length > 0) out += digits[--length];
}

void appendColour(std::string& out, uint32_t colour) {
    appendNumber(out, colour >> 16 & 0xFF);
    out += ';';
    appendNumber(out, colour >> 8 & 0xFF);
    out += ';';
    appendNumber(out, colour & 0xFF);
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

Rect halfBlockFrame(unsigned columns, unsigned rows, CellShape shape) {
    // Fitted in the terminal's own pixels, then counted in columns and half rows.
    const Size output{static_cast<int>(columns) * shape.width, static_cast<int>(rows) * shape.height};
    const Rect fine = frameRect(output, Ratio{}, Scaling::Fit);
    const int width = std::min<int>(columns, (fine.width + shape.width / 2) / shape.width);
    const int height = std::min<int>(rows * 2, (fine.height * 2 + shape.height / 2) / shape.height);
    return Rect{(static_cast<int>(columns) - width) / 2, (static_cast<int>(rows) * 2 - height) / 2, width, height};
}

void composeCells(const LiveFrame& frame, unsigned columns, unsigned rows, CellShape shape, CellGrid& grid) {
    grid.columns = columns;
    grid.rows = rows;
    grid.cells.assign(size_t(columns) * rows, TerminalCell{});
    const bool text = frame.textCells.size() == textColumns * textRows * 2 &&
                      frame.width >= textColumns * dotsPerCharacter && frame.height >= textRows * pc::fontGlyphRows;
    if (text && columns >= textColumns && rows >= textRows) {
        composeText(frame, grid);
    } else {
        composeHalfBlocks(frame, shape, grid);
    }
}

void CellWriter::forget() {
    foreground_.reset();
    background_.reset();
}

void CellWriter::appendChanges(const CellGrid& wanted, CellGrid& shown, std::string& out) {
    const bool known =
        shown.columns == wanted.columns && shown.rows == wanted.rows && shown.cells.size() == wanted.cells.size();
    // Where the terminal's cursor is; a write into the last column leaves it unknown.
    int cursorRow = -1, cursorColumn = -1;
    for (unsigned row = 0; row < wanted.rows; ++row)
        for (unsigned column = 0; column < wanted.columns; ++column) {
            const size_t index = size_t(row) * wanted.columns + column;
            const TerminalCell& cell = wanted.cells[index];
            if (known && shown.cells[index] == cell) continue;
            if (cursorRow != static_cast<int>(row)) {
                out += "\x1b[";
                appendNumber(out, row + 1);
                out += ';';
                appendNumber(out, column + 1);
                out += 'H';
            } else if (cursorColumn != static_cast<int>(column)) {
                out += "\x1b[";
                appendNumber(out, column - cursorColumn);
                out += 'C';
            }
            const bool needsForeground = cell.character != U' ' && foreground_ != cell.foreground;
            const bool needsBackground = background_ != cell.background;
            if (needsForeground || needsBackground) {
                out += "\x1b[";
                if (needsForeground) {
                    out += "38;2;";
                    appendColour(out, cell.foreground);
                    if (needsBackground) out += ';';
                }
                if (needsBackground) {
                    out += "48;2;";
                    appendColour(out, cell.background);
                }
                out += 'm';
                if (needsForeground) foreground_ = cell.foreground;
                background_ = cell.background;
            }
            appendUtf8(out, cell.character);
            cursorRow = column + 1 < wanted.columns ? static_cast<int>(row) : -1;
            cursorColumn = static_cast<int>(column) + 1;
        }
    shown = wanted;
}

}  // namespace frontend
