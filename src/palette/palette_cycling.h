#pragma once
// Colour-range cycling and palette copies, commanded by the scroll script.
#include <stdint.h>

void tickCycles();
void uploadCycles();
