#pragma once
// The tile-by-tile opening and closing, one 20 x 20 tile per vertical retrace. The screen
// is 16 x 10 tiles; a TileCode names one, its row in the high four bits and its column in
// the low four.
#include <stdint.h>

#include "machine/machine.h"

// Loads the picture palette, then reveals the tiles of openTileOrder from the picture.
void OpenTiles();
// Clears the tiles of closeTileOrder to colour 0; the palette stays as the show left it.
void CloseTiles();
// Walks 160 TileCodes, revealing (tileMode 0) or clearing (any other tileMode) one tile
// and then waiting for a retrace, so a wipe takes 160 retraces whatever the order holds.
void runTileWipe(const uint8_t RETRACE_SHOW* order);
// Copies one tile from picturePixels to frameMemory.
void revealTile(uint8_t code);
// Writes colour 0 into one tile of frameMemory.
void clearTile(uint8_t code);
