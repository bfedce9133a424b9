#include "frontend/terminal_picture.h"

#include <algorithm>
#include <charconv>

#include "common/cp437.h"
#include "common/utf8.h"
#include "pc/screen_sizes.h"
#include "pc/text_font.h"

namespace frontend {

namespace {

using pc::textColumns;
using pc::textRows;
// A character's colours are those of its glyph's upper rows, above the cursor's usual lines.
constexpr unsigned glyphRowsSeen = 14;

// Source spans of the image for each of n target pixels: [starts[i], starts[i + 1]), never empty.
std::vector<unsigned> spans(unsigned source, int target) {
    std::vector<unsigned> starts(target + 1);
    for (int i = 0; i <= target; ++i) starts[i] = static_cast<unsigned>(uint64_t{source} * i / target);
    for (int i = 0; i < target; ++i) starts[i + 1] = std::max(starts[i + 1], std::min(starts[i] + 1, source));
    return starts;
}

// sum / count rounded, by a multiplication: a division for each of three components of
// some ten thousand pixels a frame costs more than the rest of the picture. Exact while
// count < 4096 (the error of the rounded-up reciprocal stays below 1 / count).
class Mean {
public:
    explicit Mean(unsigned count) : count_(count), reciprocal_(((uint64_t{1} << 32) + count - 1) / count) {}
    unsigned operator()(unsigned sum) const {
        const uint64_t rounded = sum + count_ / 2;
        return count_ < 4096 ? static_cast<unsigned>(rounded * reciprocal_ >> 32)
                             : static_cast<unsigned>(rounded / count_);
    }

private:
    unsigned count_;
    uint64_t reciprocal_;
};

// Each half-cell pixel is the dot at the middle of those it covers, or their average: the
// rows of a target row are summed per source column first, then the columns of each target
// pixel. With `previous`
// the frame the grid already shows, target rows whose dots are all as they were keep
// their colours: the scroll text's band changes, the rest of the picture mostly does not.
void composeHalfBlocks(const pc::ScanOutImage& frame, const pc::ScanOutImage* previous, CellShape shape,
                       CellSampling sampling, CellGrid& grid) {
    const Rect box = halfBlockFrame(grid.columns, grid.rows, shape);
    if (box.width <= 0 || box.height <= 0 || frame.width == 0 || frame.height == 0) return;
    const std::vector<unsigned> xs = spans(frame.width, box.width);
    const std::vector<unsigned> ys = spans(frame.height, box.height);
    std::vector<unsigned> reds(frame.width), greens(frame.width), blues(frame.width);
    std::vector<Mean> means;
    unsigned meansRows = 0;
    for (int y = 0; y < box.height; ++y) {
        const size_t first = size_t(ys[y]) * frame.width, end = size_t(ys[y + 1]) * frame.width;
        if (previous &&
            std::equal(frame.pixels.begin() + first, frame.pixels.begin() + end, previous->pixels.begin() + first))
            continue;
        const int cellRow = (box.y + y) / 2;
        const bool upper = (box.y + y) % 2 == 0;
        TerminalCell* cells = grid.cells.data() + size_t(cellRow) * grid.columns + box.x;
        if (sampling == CellSampling::Nearest) {
            const uint32_t* row = frame.pixels.data() + size_t(ys[y] + ys[y + 1]) / 2 * frame.width;
            for (int x = 0; x < box.width; ++x)
                (upper ? cells[x].foreground : cells[x].background) = row[(xs[x] + xs[x + 1]) / 2];
            continue;
        }
        std::fill(reds.begin(), reds.end(), 0);
        std::fill(greens.begin(), greens.end(), 0);
        std::fill(blues.begin(), blues.end(), 0);
        unsigned* __restrict red = reds.data();
        unsigned* __restrict green = greens.data();
        unsigned* __restrict blue = blues.data();
        for (unsigned sy = ys[y]; sy < ys[y + 1]; ++sy) {
            const uint32_t* __restrict row = frame.pixels.data() + size_t(sy) * frame.width;
            for (unsigned x = 0; x < frame.width; ++x) {
                red[x] += row[x] >> 16 & 0xFF;
                green[x] += row[x] >> 8 & 0xFF;
                blue[x] += row[x] & 0xFF;
            }
        }
        const unsigned rowsSummed = ys[y + 1] - ys[y];
        if (rowsSummed != meansRows) {
            means.clear();
            for (int x = 0; x < box.width; ++x) means.emplace_back((xs[x + 1] - xs[x]) * rowsSummed);
            meansRows = rowsSummed;
        }
        for (int x = 0; x < box.width; ++x) {
            unsigned r = 0, g = 0, b = 0;
            for (unsigned sx = xs[x]; sx < xs[x + 1]; ++sx) r += red[sx], g += green[sx], b += blue[sx];
            const Mean& mean = means[x];
            const uint32_t colour = mean(r) << 16 | mean(g) << 8 | mean(b);
            // The upper pixel is the foreground, the lower the background.
            (upper ? cells[x].foreground : cells[x].background) = colour;
        }
    }
    for (TerminalCell& cell : grid.cells) cell.character = cell.foreground == cell.background ? U' ' : upperHalfBlock;
}

// The colours a cell shows: the ink of its glyph's set dots and the paper of the others, as
// the monitor draws the glyph's upper rows in this retrace, where the cursor is drawn in the
// foreground over whole rows; what is known once a row has shown both. A glyph with no ink
// there (or no paper) shows as a blank of its one colour. So fades and blinking show as they
// do on the monitor.
TerminalCell cellAsShown(const display::TextScreen& text, unsigned row, unsigned column) {
    const pc::TextFont& font = pc::textFont();
    const display::TextCell cell = text.at(row, column);
    const uint32_t foreground = text.foreground(cell), background = text.background(cell);
    const uint32_t character = text.characterColour(cell);
    std::optional<uint32_t> ink, paper;
    for (unsigned y = 0; y < glyphRowsSeen && !(ink && paper); ++y) {
        const uint8_t bits = font.glyphRow(cell.character, y);
        const bool cursor = text.cursorCovers(row, column, y);
        if (bits != 0) ink = cursor ? foreground : character;
        if (bits != 0xFF) paper = cursor ? foreground : background;
    }
    const uint32_t shownBackground = paper.value_or(ink.value_or(0));
    const uint32_t shownForeground = ink.value_or(shownBackground);
    return shownForeground == shownBackground
               ? TerminalCell{U' ', shownBackground, shownBackground}
               : TerminalCell{cp437::toUnicode(cell.character), shownForeground, shownBackground};
}

void composeText(const display::TextScreen& text, CellGrid& grid) {
    const unsigned left = (grid.columns - textColumns) / 2, top = (grid.rows - textRows) / 2;
    for (unsigned row = 0; row < textRows; ++row)
        for (unsigned column = 0; column < textColumns; ++column)
            grid.cells[(top + row) * grid.columns + left + column] = cellAsShown(text, row, column);
}

void appendNumber(std::string& out, unsigned value) {
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

void appendColour(std::string& out, uint32_t colour) {
    appendNumber(out, colour >> 16 & 0xFF);
    out += ';';
    appendNumber(out, colour >> 8 & 0xFF);
    out += ';';
    appendNumber(out, colour & 0xFF);
}

}  // namespace

Rect halfBlockFrame(unsigned columns, unsigned rows, CellShape shape) {
    // Fitted in the terminal's own pixels, then counted in columns and half rows.
    const display::Size output{static_cast<int>(columns) * shape.width, static_cast<int>(rows) * shape.height};
    const Rect fine = frameRect(output, display::monitorRatio, display::Scaling::Fit);
    const int width = std::min<int>(columns, (fine.width + shape.width / 2) / shape.width);
    const int height = std::min<int>(rows * 2, (fine.height * 2 + shape.height / 2) / shape.height);
    return Rect{(static_cast<int>(columns) - width) / 2, (static_cast<int>(rows) * 2 - height) / 2, width, height};
}

void composeCells(const display::Frame& frame, unsigned columns, unsigned rows, CellShape shape, CellSampling sampling,
                  CellGrid& grid, const display::Frame* previous) {
    const bool asText = frame.textMode && columns >= textColumns && rows >= textRows;
    const bool reusable = previous && !asText && previous->textMode == frame.textMode &&
                          previous->width() == frame.width() && previous->height() == frame.height() &&
                          grid.columns == columns && grid.rows == rows && grid.cells.size() == size_t(columns) * rows;
    if (!reusable) {
        grid.columns = columns;
        grid.rows = rows;
        grid.cells.assign(size_t(columns) * rows, TerminalCell{});
    }
    if (asText) {
        composeText(frame.text, grid);
    } else {
        composeHalfBlocks(frame.image, reusable ? &previous->image : nullptr, shape, sampling, grid);
    }
}

void CellWriter::forget() {
    foreground_.reset();
    background_.reset();
}

// The same two colours in a cell are drawn as the upper half block or as the lower one
// with the colours swapped, a blank as a space or a full block: whichever needs fewer
// colours changed costs up to 19 bytes less.
CellWriter::CellForm CellWriter::cheapestForm(const TerminalCell& cell) const {
    const auto changes = [this](const CellForm& form) {
        return (form.foreground && form.foreground != foreground_) +
               (form.background && form.background != background_);
    };
    if (cell.character == upperHalfBlock) {
        const CellForm upper{upperHalfBlock, cell.foreground, cell.background};
        const CellForm lower{lowerHalfBlock, cell.background, cell.foreground};
        return changes(lower) < changes(upper) ? lower : upper;
    }
    if (cell.character == U' ') {
        const CellForm blank{U' ', std::nullopt, cell.background};
        const CellForm full{fullBlock, cell.background, std::nullopt};
        return changes(full) < changes(blank) ? full : blank;
    }
    return CellForm{cell.character, cell.foreground, cell.background};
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
            if (known) shown.cells[index] = cell;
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
            const CellForm form = cheapestForm(cell);
            const bool needsForeground = form.foreground && foreground_ != form.foreground;
            const bool needsBackground = form.background && background_ != form.background;
            if (needsForeground || needsBackground) {
                out += "\x1b[";
                if (needsForeground) {
                    out += "38;2;";
                    appendColour(out, *form.foreground);
                    if (needsBackground) out += ';';
                }
                if (needsBackground) {
                    out += "48;2;";
                    appendColour(out, *form.background);
                }
                out += 'm';
                if (needsForeground) foreground_ = form.foreground;
                if (needsBackground) background_ = form.background;
            }
            common::appendUtf8(out, form.character);
            cursorRow = column + 1 < wanted.columns ? static_cast<int>(row) : -1;
            cursorColumn = static_cast<int>(column) + 1;
        }
    if (!known) shown = wanted;
}

}  // namespace frontend
