#pragma once
// The PC's display as terminal cells. A cell shows two pixels, one above the other, as the
// upper half block in 24-bit colour: the foreground the upper pixel, the background the
// lower. Text mode on a terminal of at least 80 x 25 cells is shown as the text itself, read
// from the frame's cells.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display/frame.h"
#include "display/frame_geometry.h"

namespace frontend {

using display::Rect;

constexpr char32_t upperHalfBlock = U'\u2580';
constexpr char32_t lowerHalfBlock = U'\u2584';
constexpr char32_t fullBlock = U'\u2588';

struct TerminalCell {
    char32_t character = U' ';
    // 0x00RRGGBB. A blank cell's foreground is its background, so that only what shows counts.
    uint32_t foreground = 0;
    uint32_t background = 0;
    bool operator==(const TerminalCell&) const = default;
};

struct CellGrid {
    unsigned columns = 0;
    unsigned rows = 0;
    std::vector<TerminalCell> cells;
};

// A cell's proportions in the terminal's pixels. Where the terminal does not say, twice as
// tall as wide, as monospaced fonts mostly are (and as tmux assumes): a half-cell pixel is
// then square, and the frame in 160 x 50 cells is 133 x 100 of them.
struct CellShape {
    int width = 8;
    int height = 16;
};

// The 4:3 frame in half-cell pixels (x in columns, y in half rows), as large as fits, centred.
Rect halfBlockFrame(unsigned columns, unsigned rows, CellShape shape);

// Nearest: each half-cell pixel is one of the picture's own, sharp, and runs of equal
// colours cost the terminal few bytes. Average: the mean of the dots it covers, smoother,
// at about two and a half times the bytes.
enum class CellSampling { Nearest, Average };

// The frame as a grid of columns x rows cells. Given the frame that `grid` was composed
// from last, only what changed since is worked out again.
void composeCells(const display::Frame& frame, unsigned columns, unsigned rows, CellShape shape,
                  CellSampling sampling, CellGrid& grid, const display::Frame* previous = nullptr);

// Appends the bytes that change the terminal from `shown` to `wanted`: only the cells that
// differ, each reached by the shortest cursor move, each colour set only when it changes,
// each cell in whichever of its equal forms needs the fewest colours set.
// A `shown` of another size (or empty) counts as unknown: every cell is sent. Afterwards
// `shown` is `wanted`.
class CellWriter {
public:
    void appendChanges(const CellGrid& wanted, CellGrid& shown, std::string& out);
    // What the terminal holds is no longer known (after a clear or a resize).
    void forget();

private:
    // What is sent for a cell: a character and the colours it needs.
    struct CellForm {
        char32_t character;
        std::optional<uint32_t> foreground;
        std::optional<uint32_t> background;
    };
    CellForm cheapestForm(const TerminalCell& cell) const;

    // The colours the terminal draws with now, where known.
    std::optional<uint32_t> foreground_;
    std::optional<uint32_t> background_;
};

}  // namespace frontend
