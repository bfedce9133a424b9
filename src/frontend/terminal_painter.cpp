#include "frontend/terminal_painter.h"

#include "frontend/terminal_picture.h"
#include "pc/screen_sizes.h"

namespace frontend {

namespace {

class HalfBlockPainter : public TerminalPainter {
public:
    explicit HalfBlockPainter(CellSampling sampling) : sampling_(sampling) {}

    void paint(const display::Frame& frame, const TerminalSize& size, std::string& out) override {
        // Nearest pixels are few enough to take afresh; averages are worth sparing where
        // the picture stands still.
        const bool keepFrames = sampling_ == CellSampling::Average;
        const bool sameShape = size.cell.width == cell_.width && size.cell.height == cell_.height;
        composeCells(frame, size.columns, size.rows, size.cell, sampling_, wanted_,
                     keepFrames && sameShape && known_ ? &last_ : nullptr);
        writer_.appendChanges(wanted_, shown_, out);
        if (keepFrames) last_ = frame;
        cell_ = size.cell;
        known_ = true;
    }
    void forget() override {
        shown_ = CellGrid{};
        writer_.forget();
        known_ = false;
    }

private:
    CellSampling sampling_;
    display::Frame last_;
    CellShape cell_;
    bool known_ = false;
    CellGrid wanted_;
    CellGrid shown_;
    CellWriter writer_;
};

// A whole picture each time it changes; the protocols keep no cells to compare.
class ImagePainter : public TerminalPainter {
public:
    explicit ImagePainter(Graphics graphics) : graphics_(graphics) {}

    void paint(const display::Frame& frame, const TerminalSize& size, std::string& out) override {
        const bool sameSize = size.columns == size_.columns && size.rows == size_.rows &&
                              size.cell.width == size_.cell.width && size.cell.height == size_.cell.height;
        if (sameSize && frame.samePixelRows(last_)) return;
        if (!sameSize) out += "\x1b[0m\x1b[2J";
        size_ = size;
        // The 4:3 frame, in cells, centred. A sixel image that reaches the last row would
        // leave the cursor below the screen and scroll it: sixel keeps that row free.
        const unsigned rowsUsable = graphics_ == Graphics::Sixel && size.rows > 1 ? size.rows - 1 : size.rows;
        const Rect box = halfBlockFrame(size.columns, rowsUsable, size.cell);
        const unsigned columns = static_cast<unsigned>(box.width), rows = static_cast<unsigned>(box.height / 2);
        out += "\x1b[" + std::to_string(box.y / 2 + 1) + ";" + std::to_string(box.x + 1) + "H";
        if (graphics_ == Graphics::Kitty) {
            appendKittyImage(frame, columns, rows, out);
        } else {
            appendSixel(frame, columns * size.cell.width, rows * size.cell.height, out);
        }
        last_ = frame;
    }
    void forget() override {
        last_ = display::Frame{};
        size_ = TerminalSize{0, 0};
    }

private:
    Graphics graphics_;
    display::Frame last_;
    TerminalSize size_{0, 0};
};

}  // namespace

Graphics chooseGraphics(Graphics asked, const TerminalAbilities& abilities) {
    if (asked != Graphics::Auto) return asked;
    if (abilities.kittyGraphics) return Graphics::Kitty;
    if (abilities.sixel) return Graphics::Sixel;
    return Graphics::HalfBlocks;
}

std::unique_ptr<TerminalPainter> makePainter(Graphics graphics, CellSampling sampling) {
    if (graphics == Graphics::Sixel || graphics == Graphics::Kitty) return std::make_unique<ImagePainter>(graphics);
    return std::make_unique<HalfBlockPainter>(sampling);
}

}  // namespace frontend
