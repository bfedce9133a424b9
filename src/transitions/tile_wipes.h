#pragma once
// The tile-by-tile opening and closing, one 20 x 20 tile per vertical retrace. The screen
// is 16 x 10 tiles; a TileCode names one, its row in the high four bits and its column in
// the low four.
#include <stdint.h>

#include "machine/machine.h"

// Whether a TileCode names a tile of the screen: rows 10-15 lie below it, their lines would
// start past the 64000 bytes of frameMemory and picturePixels. A wipe draws nothing for
// such a code and still spends its retrace, so it keeps its 160 retraces.
bool namesATile(uint8_t code);
// The screen offset of a tile's top-left pixel.
uint16_t tileOffset(uint8_t code);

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
