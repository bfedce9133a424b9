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

namespace {

// The draw of changes stores only the band pixels that show: where several fall on one
// screen pixel, the one a whole draw stores last. They are kept as runs of columns, row by
// row, each row's list ended by a run of count 0; a band with more runs than the table
// holds is drawn whole every frame.
constexpr uint16_t bandRunCapacity = 1024;
RETRACE_RUN_SCRATCH BandRun bandRuns[bandRunCapacity];
RETRACE_RUN_SCRATCH uint16_t firstRunOfRow[rowStepCount];
// One bit a screen pixel, while prepareScroller finds the pixels that show.
RETRACE_RUN_SCRATCH uint32_t screenTaken[screenBytes / 32];
// Whether the screen shows the band as the last frame drew it; prepareScroller sets it.
RETRACE_RUN_SCRATCH bool bandOnScreen;

// Walks the band backwards, last row and last column first, so the first pixel met on a
// screen pixel is the one that shows there, and writes the runs from the table's end down,
// which leaves them in drawing order. False when they do not fit.
bool findShowingRuns(const Band& band, const uint16_t* origins) {
    const uint16_t RETRACE_SHOW* columns = showData().pathColumns;
    for (uint16_t i = 0; i < screenBytes / 32; ++i) screenTaken[i] = 0;
    uint16_t next = bandRunCapacity;
    for (uint16_t row = band.rows; row-- > 0;) {
        if (next == 0) return false;
        bandRuns[--next] = BandRun{0, 0};
        const uint16_t origin = origins[row];
        // While in a run of pixels that show, the column after its last one; otherwise 0.
        uint16_t runEnd = 0;
        for (uint16_t column = band.visibleColumns; column-- > 0;) {
            const uint16_t at = static_cast<uint16_t>(columns[column] + origin);
            uint32_t& taken = screenTaken[at >> 5];
            const uint32_t bit = uint32_t{1} << (at & 31);
            const bool shows = (taken & bit) == 0;
            taken |= bit;
            if (shows == (runEnd != 0)) continue;
            if (shows) {
                runEnd = static_cast<uint16_t>(column + 1);
                continue;
            }
            if (next == 0) return false;
            bandRuns[--next] = BandRun{static_cast<uint16_t>(column + 1), static_cast<uint16_t>(runEnd - column - 1)};
            runEnd = 0;
        }
        if (runEnd != 0) {
            if (next == 0) return false;
            bandRuns[--next] = BandRun{0, runEnd};
        }
        firstRunOfRow[row] = next;
    }
    return true;
}

}  // namespace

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
    band.drawsChanges = false;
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
    uint16_t origins[rowStepCount];
    uint16_t origin = 0;
    bool wholeBandOnScreen = band.rows != 0;
    for (uint16_t row = 0; row < band.rows; ++row) {
        origin = static_cast<uint16_t>(origin + show.rowSteps[row]);
        origins[row] = origin;
        band.rowOnScreen[row] = rowLiesOnScreen(show.pathColumns, band.visibleColumns, origin);
        wholeBandOnScreen = wholeBandOnScreen && band.rowOnScreen[row];
    }
    band.drawsChanges = wholeBandOnScreen && findShowingRuns(band, origins);
    bandOnScreen = false;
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

uint16_t shiftScroll(const Band& band) {
    ShowData RETRACE_SHOW& show = showData();
    const uint16_t speed = show.scrollSpeed;
    show.feedCount = static_cast<uint8_t>(show.feedCount + speed);
    if (speed == 0 || speed >= band.usedBytes) return 0;
    // One move of the whole used length, lowest address first: the end of each row's tail
    // takes the bytes that leave the row below at column 0.
    moveShowBytes(show.scrollBuffer, show.scrollBuffer + speed, static_cast<uint16_t>(band.usedBytes - speed));
    return speed;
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

void drawScrollerChanges(const Band& band, uint16_t moved) {
    // Nothing moved: the feed wrote only the tails, which are never drawn.
    if (moved == 0) return;
    const ShowData RETRACE_SHOW& show = showData();
    uint16_t origin = 0;
    for (uint16_t row = 0; row < band.rows; ++row) {
        origin = static_cast<uint16_t>(origin + show.rowSteps[row]);
        const uint16_t rowStart = static_cast<uint16_t>(row * band.rowBytes);
        const uint8_t RETRACE_SHOW* pixels = show.scrollBuffer + rowStart;
        const BandRun* runs = bandRuns + firstRunOfRow[row];
        if (rowStart >= moved) {
            plotChangesAlongPath(pixels, moved, show.pathColumns, origin, runs);
            continue;
        }
        // The row's first columns have no earlier byte in the buffer: they are stored whole.
        const uint16_t storedWhole = static_cast<uint16_t>(moved - rowStart);
        for (; runs->count != 0; ++runs) {
            const uint16_t end = static_cast<uint16_t>(runs->first + runs->count);
            const uint16_t split = end < storedWhole ? end : storedWhole > runs->first ? storedWhole : runs->first;
            if (split > runs->first)
                plotAlongPath(pixels + runs->first, show.pathColumns + runs->first,
                              static_cast<uint16_t>(split - runs->first), origin);
            if (split < end) {
                const BandRun rest[2] = {{split, static_cast<uint16_t>(end - split)}, {0, 0}};
                plotChangesAlongPath(pixels, moved, show.pathColumns, origin, rest);
            }
        }
    }
}

void scrollerFrame(const Band& band) {
    const ShowData RETRACE_SHOW& show = showData();
    if (feedsThisFrame(show.scrollSpeed, show.feedCount, show.glyphWidth)) feedGlyph(band, nextGlyph());
    const uint16_t moved = shiftScroll(band);
    waitRetrace();
    if (band.drawsChanges && bandOnScreen) {
        drawScrollerChanges(band, moved);
    } else {
        drawScroller(band);
    }
    bandOnScreen = true;
    uploadCycles();
}
