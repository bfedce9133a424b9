#include "transitions/palette_fades.h"

void PreFade() {}

void OpenFade() {}

void CloseFade() {}
