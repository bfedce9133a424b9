#pragma once
// The PC's display as terminal cells. A cell shows two pixels, one above the other, as the
// upper half block in 24-bit colour: the foreground the upper pixel, the background the
// lower. Text mode on a terminal of at least 80 x 25 cells is shown as the text itself.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontend/frame_geometry.h"
#include "frontend/live_run.h"

namespace frontend {

constexpr char32_t upperHalfBlock = U'\u2580';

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

// The frame as a grid of columns x rows cells.
void composeCells(const LiveFrame& frame, unsigned columns, unsigned rows, CellShape shape, CellGrid& grid);

// Appends the bytes that change the terminal from `shown` to `wanted`: only the cells that
// differ, each reached by the shortest cursor move, each colour set only when it changes.
// A `shown` of another size (or empty) counts as unknown: every cell is sent. Afterwards
// `shown` is `wanted`.
class CellWriter {
public:
    void appendChanges(const CellGrid& wanted, CellGrid& shown, std::string& out);
    // What the terminal holds is no longer known (after a clear or a resize).
    void forget();

private:
    // The colours the terminal draws with now, where known.
    std::optional<uint32_t> foreground_;
    std::optional<uint32_t> background_;
};

}  // namespace frontend
