#pragma once
// How the picture reaches a terminal: half blocks in 24-bit colour, which every modern
// terminal draws, or at the picture's full resolution through the sixel or the kitty
// graphics protocol, where the terminal has one.
#include <memory>
#include <string>

#include "display/frame.h"
#include "frontend/terminal_picture.h"
#include "frontend/terminal_session.h"

namespace frontend {

enum class Graphics { Auto, HalfBlocks, Sixel, Kitty };

class TerminalPainter {
public:
    virtual ~TerminalPainter() = default;
    // Appends the bytes that bring the terminal from the last frame painted to this one.
    virtual void paint(const display::Frame& frame, const TerminalSize& size, std::string& out) = 0;
    // The screen was cleared: the next paint draws everything.
    virtual void forget() = 0;
};

// Auto takes kitty graphics, then sixel, where the terminal said it has them.
Graphics chooseGraphics(Graphics asked, const TerminalAbilities& abilities);
// Half blocks sample the picture as `sampling` says; the protocols show every pixel.
std::unique_ptr<TerminalPainter> makePainter(Graphics graphics, CellSampling sampling);

// The protocols' encodings of a whole picture by its pixel rows (320 x 200 in mode 0x13,
// every dot of text mode's 720 x 400), placed at the cursor.
void appendSixel(const display::Frame& frame, unsigned width, unsigned height, std::string& out);
void appendKittyImage(const display::Frame& frame, unsigned columns, unsigned rows, std::string& out);

}  // namespace frontend
