#pragma once
// The tile-by-tile opening and closing, one 20 x 20 tile per vertical retrace.

void OpenTiles();
void CloseTiles();
