#include "machine/keyboard_filter.h"

// The filter itself comes with the keyboard hardware; until then the keyboard works as
// usual for the whole run.
void hookKeyboard() {}

void unhookKeyboard() {}
