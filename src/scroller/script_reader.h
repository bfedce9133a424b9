#pragma once
// The scroll script reader: runs the codes it meets, in script order, and returns the next
// byte to be shown as a glyph.
#include <stdint.h>

uint8_t nextGlyph();
