/*
 * A wipe takes codes from an order table, turns each into a linear screen offset and copies or
 * clears the tile there line by line. Opening and closing share the loop and choose the drawing
 * through tileMode, which must be set before it starts.
 */
#include "transitions/tile_wipes.h"

#include "machine/vga.h"
#include "show/picture.h"

namespace {

constexpr uint8_t tileSize = 20;
constexpr uint8_t tileRows = 10;
constexpr uint16_t tileRowBytes = tileSize * screenWidth;

}  // namespace

bool namesATile(uint8_t code) {
    return (code >> 4) < tileRows;
}

uint16_t tileOffset(uint8_t code) {
    // Code 0x9F gives 9 * 6400 + 15 * 20 = 57900; that tile's last pixel is at 63999, the final
    // byte of the screen.
    return static_cast<uint16_t>((code >> 4) * tileRowBytes + (code & 0x0F) * tileSize);
}

void revealTile(uint8_t code) {
    // Checked before any offset is formed, since row 10 would already start at 64000.
    if (!namesATile(code)) return;
    uint16_t offset = tileOffset(code);
    for (uint8_t line = 0; line < tileSize; ++line) {
        copyPictureToFrame(offset, tileSize);
        offset = static_cast<uint16_t>(offset + screenWidth);
    }
}

void clearTile(uint8_t code) {
    if (!namesATile(code)) return;
    uint8_t RETRACE_FAR* screen = frameMemory() + tileOffset(code);
    for (uint8_t line = 0; line < tileSize; ++line) {
        for (uint8_t x = 0; x < tileSize; ++x) screen[x] = 0;
        screen += screenWidth;
    }
}

void runTileWipe(const uint8_t RETRACE_SHOW* order) {
    ShowData RETRACE_SHOW& show = showData();
    // A finished wipe leaves the index at tileCount, so each one starts it again from 0.
    show.tileIndex = 0;
    do {
        // A code that occurs twice just draws its tile again, and a tile missing from the order
        // keeps its old pixels.
        const uint8_t code = order[show.tileIndex];
        if (show.tileMode == 0) {
            revealTile(code);
        } else {
            clearTile(code);
        }
        waitRetrace();
        show.tileIndex = static_cast<uint16_t>(show.tileIndex + 1);
    } while (show.tileIndex != tileCount);
}

void OpenTiles() {
    ShowData RETRACE_SHOW& show = showData();
    setPictureDac();
    show.tileMode = 0;
    runTileWipe(show.openTileOrder);
}

void CloseTiles() {
    ShowData RETRACE_SHOW& show = showData();
    show.tileMode = 1;
    runTileWipe(show.closeTileOrder);
}
