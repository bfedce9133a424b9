#include "frontend/overlay_text.h"

#include "pc/text_font.h"

namespace frontend {

void drawOverlayText(uint32_t* pixels, int width, int height, int x, int y, std::string_view text, uint32_t colour) {
    const pc::TextFont& font = pc::textFont();
    for (size_t i = 0; i < text.size(); ++i) {
        const int left = x + static_cast<int>(i) * overlayGlyphWidth;
        for (int row = 0; row < overlayGlyphHeight; ++row) {
            const int py = y + row;
            if (py < 0 || py >= height) continue;
            const uint8_t dots = font.glyphRow(static_cast<uint8_t>(text[i]), static_cast<unsigned>(row));
            for (int dot = 0; dot < overlayGlyphWidth; ++dot) {
                const int px = left + dot;
                if (px >= 0 && px < width && (dots & (0x80 >> dot))) pixels[py * width + px] = colour;
            }
        }
    }
}

}  // namespace frontend
