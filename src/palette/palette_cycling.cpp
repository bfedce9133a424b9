#include "palette/palette_cycling.h"

void tickCycles() {}

void uploadCycles() {}
