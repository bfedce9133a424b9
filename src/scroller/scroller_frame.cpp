#include "scroller/scroller_frame.h"

#include "machine/vga.h"
#include "palette/palette_cycling.h"
#include "scroller/script_reader.h"

// A valid show's band lies inside scrollBuffer, its glyphs inside FontSheet and its pixels
// inside the screen, and the frame runs on it without a single test per pixel. What a show
// outside the limits gets:
// - glyphHeight above 50: 50 rows, as many as rowSteps has; 0: no band at all.
// - pathWidth beyond the end of ShowData: the columns pathColumns holds there (8001).
// - A band longer than scrollBuffer: as many whole rows as fit; none if one row does not.
// - glyphWidth 0 copies nothing, and the feed waits for feedCount 255 (the threshold is
//   glyphWidth - 1 in eight bits); above 255 the whole width is copied, while the feed
//   test uses its low eight bits, as for any width.
// - The part of a glyph rectangle beyond the sheet's last pixel is fed as colour 0.
// - A band pixel that falls outside the 64000 bytes of the screen is not drawn; rows with
//   no such pixel keep the plain loop.
// Only scrollSpeed changes at run time: a speed at or above the band's used length (a
// wrapped Slower at 0, say) moves no byte, and feedCount still counts it.

Band bandGeometry(uint16_t glyphHeight, uint16_t glyphWidth, uint16_t pathWidth) {
    Band band{};
    uint32_t rows = glyphHeight < rowStepCount ? glyphHeight : rowStepCount;
    const uint32_t visibleColumns = pathWidth < maxPathWidth ? pathWidth : maxPathWidth;
    const uint32_t rowBytes = visibleColumns + glyphWidth;
    if (rowBytes == 0) {
        rows = 0;
    } else if (rowBytes * rows > scrollBufferBytes) {
        rows = scrollBufferBytes / rowBytes;
    }
    band.rows = static_cast<uint16_t>(rows);
    band.visibleColumns = rows ? static_cast<uint16_t>(visibleColumns) : 0;
    band.glyphColumns = rows ? glyphWidth : 0;
    band.rowBytes = rows ? static_cast<uint16_t>(rowBytes) : 0;
    band.usedBytes = static_cast<uint16_t>(rowBytes * rows);
    for (uint16_t row = 0; row < band.rows; ++row) band.rowOnScreen[row] = true;
    if (rows == 0) return band;
    const uint32_t glyphReach = uint32_t{screenWidth} * (rows - 1) + glyphWidth;
    band.glyphsCanFit = glyphReach <= screenBytes;
    if (band.glyphsCanFit) band.lastWholeGlyphOffset = static_cast<uint16_t>(screenBytes - glyphReach);
    return band;
}

bool rowLiesOnScreen(const uint16_t RETRACE_SHOW* columns, uint16_t count, uint16_t origin) {
    for (uint16_t column = 0; column < count; ++column)
        if (static_cast<uint16_t>(columns[column] + origin) >= screenBytes) return false;
    return true;
}

bool feedsThisFrame(uint16_t scrollSpeed, uint8_t feedCount, uint16_t glyphWidth) {
    const uint8_t threshold = static_cast<uint8_t>(glyphWidth - 1);
    return scrollSpeed == 0 || feedCount >= threshold;
}

Band prepareScroller() {
    const ShowData RETRACE_SHOW& show = showData();
    Band band = bandGeometry(show.glyphHeight, show.glyphWidth, show.pathWidth);
    uint16_t origin = 0;
    for (uint16_t row = 0; row < band.rows; ++row) {
        origin = static_cast<uint16_t>(origin + show.rowSteps[row]);
        band.rowOnScreen[row] = rowLiesOnScreen(show.pathColumns, band.visibleColumns, origin);
    }
    return band;
}

void feedGlyph(const Band& band, uint8_t glyph) {
    ShowData RETRACE_SHOW& show = showData();
    show.feedCount = 0;
    const uint8_t RETRACE_FAR* sheet = fontSheet().pixels;
    const uint16_t offset = show.glyphOffsets[glyph];
    uint8_t RETRACE_SHOW* tail = show.scrollBuffer + band.visibleColumns;
    if (band.glyphsCanFit && offset <= band.lastWholeGlyphOffset) {
        for (uint16_t row = 0; row < band.rows; ++row)
            copyIntoShow(tail + row * band.rowBytes, sheet + offset + row * screenWidth, band.glyphColumns);
        return;
    }
    for (uint16_t row = 0; row < band.rows; ++row) {
        uint8_t RETRACE_SHOW* destination = tail + row * band.rowBytes;
        for (uint16_t column = 0; column < band.glyphColumns; ++column) {
            const uint32_t at = uint32_t{offset} + uint32_t{row} * screenWidth + column;
            destination[column] = at < screenBytes ? sheet[static_cast<uint16_t>(at)] : 0;
        }
    }
}

void shiftScroll(const Band& band) {
    ShowData RETRACE_SHOW& show = showData();
    const uint16_t speed = show.scrollSpeed;
    // One move of the whole used length, lowest address first: the end of each row's tail
    // takes the bytes that leave the row below at column 0.
    if (speed != 0 && speed < band.usedBytes)
        moveShowBytes(show.scrollBuffer, show.scrollBuffer + speed, static_cast<uint16_t>(band.usedBytes - speed));
    show.feedCount = static_cast<uint8_t>(show.feedCount + speed);
}

void drawScroller(const Band& band) {
    const ShowData RETRACE_SHOW& show = showData();
    uint8_t RETRACE_FAR* screen = frameMemory();
    uint16_t origin = 0;
    for (uint16_t row = 0; row < band.rows; ++row) {
        origin = static_cast<uint16_t>(origin + show.rowSteps[row]);
        const uint8_t RETRACE_SHOW* pixels = show.scrollBuffer + row * band.rowBytes;
        if (band.rowOnScreen[row]) {
            plotAlongPath(pixels, show.pathColumns, band.visibleColumns, origin);
        } else {
            for (uint16_t column = 0; column < band.visibleColumns; ++column) {
                const uint16_t at = static_cast<uint16_t>(show.pathColumns[column] + origin);
                if (at < screenBytes) screen[at] = pixels[column];
            }
        }
    }
}

void scrollerFrame(const Band& band) {
    const ShowData RETRACE_SHOW& show = showData();
    if (feedsThisFrame(show.scrollSpeed, show.feedCount, show.glyphWidth)) feedGlyph(band, nextGlyph());
    shiftScroll(band);
    waitRetrace();
    drawScroller(band);
    uploadCycles();
}
