#include "transitions/tile_wipes.h"

void OpenTiles() {}

void CloseTiles() {}
