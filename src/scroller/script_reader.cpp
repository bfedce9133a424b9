#include "scroller/script_reader.h"

#include "machine/machine.h"
#include "palette/palette_cycling.h"

// The reader never leaves scrollScript and never runs forever:
// - An index past the script's last byte (a script without Restart, or a scriptPos stored
//   beyond the script) goes on at byte 0, as if a Restart followed byte 3999.
// - A call that has run 8000 codes (twice the script's length) without meeting a glyph byte
//   returns glyph byte 0 and leaves the reading where it stopped: the script has no glyph
//   byte in reach. A valid script never gets there: from any glyph byte to the next one,
//   across its Restart, fewer codes stand than that.
// Speeds wrap modulo 2^16, a Slower at speed 0 included; the scroller frame copes with any.

namespace {

constexpr uint16_t readBudget = 2 * scriptBytes;
constexpr uint8_t lastPlainGlyph = 0x4F;  // every code lies above

uint8_t readByte(ShowData RETRACE_SHOW& show) {
    uint16_t position = static_cast<uint16_t>(show.scriptPos + 1);
    if (position >= scriptBytes) position = 0;
    show.scriptPos = position;
    return show.scrollScript[position];
}

}  // namespace

uint8_t nextGlyph() {
    ShowData RETRACE_SHOW& show = showData();
    for (uint16_t budget = readBudget; budget != 0; --budget) {
        const uint8_t byte = readByte(show);
        if (byte <= lastPlainGlyph) return byte;
        switch (byte) {
            case Restart:
                show.scriptPos = scriptStartPos;
                break;
            case Faster:
                show.scrollSpeed = static_cast<uint16_t>(show.scrollSpeed + 1);
                break;
            case Slower:
                show.scrollSpeed = static_cast<uint16_t>(show.scrollSpeed - 1);
                break;
            case CyclePush: {
                const uint8_t first = readByte(show);
                const uint8_t end = readByte(show);
                const uint8_t delay = readByte(show);
                pushCycle(first, end, delay);
                break;
            }
            case CyclePopRestore:
                popCycle(Restore::Yes);
                break;
            case CyclePop:
                popCycle(Restore::No);
                break;
            case PaletteCopy: {
                const uint8_t from = readByte(show);
                const uint8_t until = readByte(show);
                const uint8_t to = readByte(show);
                copyPalette(from, until, to);
                break;
            }
            default:
                return byte;
        }
    }
    return 0;
}
