#pragma once
// The filter in front of the keyboard interrupt while the show runs.

void hookKeyboard();
void unhookKeyboard();
