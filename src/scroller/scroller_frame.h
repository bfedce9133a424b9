#pragma once
// One frame of the scroller, and the show's clock: its retrace wait paces the frame loop.
#include <stdint.h>

// Works out, from the configuration fields, which parts of the band the frame can move and
// draw without a test; runShow calls it once, before the first frame.
void prepareScroller();

void scrollerFrame();

// The steps of a frame.
void feedGlyph(uint8_t glyph);
void shiftScroll();
void drawScroller();
