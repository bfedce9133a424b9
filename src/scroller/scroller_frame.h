#pragma once
// One frame of the scroller, and the show's clock: its retrace wait paces the frame loop.
#include <stdint.h>

#include "machine/machine.h"
#include "show/show_data.h"

// The band's geometry for one run: glyphHeight rows of pathWidth + glyphWidth bytes in
// scrollBuffer, the visible columns first, then the tail that receives each new glyph,
// clamped so that it lies inside scrollBuffer, and which parts the frame can move and draw
// without a test. The configuration fields never change during a run, so it is worked out
// once, by prepareScroller, and every step of a frame takes it.
struct Band {
    uint16_t rows;
    uint16_t visibleColumns;
    uint16_t glyphColumns;
    uint16_t rowBytes;
    uint16_t usedBytes;
    // The largest glyph offset whose whole rectangle lies inside the sheet; meaningful
    // only when glyphsCanFit.
    uint16_t lastWholeGlyphOffset;
    bool glyphsCanFit;
    bool rowOnScreen[rowStepCount];
    // Whether a frame after the first may store only the band pixels that changed: every
    // row lies on the screen and the band's runs (below) fit the run-local table.
    bool drawsChanges;
};

// The band the three fields give, clamped to rowSteps, pathColumns and scrollBuffer, with
// every row marked on screen: prepareScroller then tests each row against the path.
Band bandGeometry(uint16_t glyphHeight, uint16_t glyphWidth, uint16_t pathWidth);
// Whether every one of count columns, added to origin in 16 bits, falls inside the screen.
bool rowLiesOnScreen(const uint16_t RETRACE_SHOW* columns, uint16_t count, uint16_t origin);
// Whether a frame feeds a glyph: at speed 0 always, otherwise once feedCount has reached
// the low eight bits of glyphWidth less one, compared as eight-bit numbers.
bool feedsThisFrame(uint16_t scrollSpeed, uint8_t feedCount, uint16_t glyphWidth);

// The run's band, from the configuration fields; runShow calls it once, before the first
// frame, and hands it to every frame. It also finds, for the draw of changes, which band
// pixels show on the screen: where two fall on one screen pixel, the one drawn later.
Band prepareScroller();

// The first frame after prepareScroller draws the whole band; every later one stores only
// the band pixels that differ from what the screen shows (drawScrollerChanges), which
// leaves the screen as a whole draw would.
void scrollerFrame(const Band& band);

// The steps of a frame.
void feedGlyph(const Band& band, uint8_t glyph);
// Returns the bytes the band moved by: scrollSpeed, or 0 where nothing moved.
uint16_t shiftScroll(const Band& band);
void drawScroller(const Band& band);
// The draw of a frame whose screen shows the band as it stood before a shift by moved
// bytes: the byte each visible column held then now lies moved bytes before it in the
// buffer, so a pixel changed only where its byte differs from that one. A byte with no
// such one in the buffer (the first moved bytes) is stored as it is.
void drawScrollerChanges(const Band& band, uint16_t moved);
