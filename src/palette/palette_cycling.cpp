#include "palette/palette_cycling.h"

#include "machine/vga.h"

// The slot table holds two invariants between the operations, so that the per-frame tick
// and upload need no tests of their own:
// - cycleTop is noCycle or a slot index below cycleSlots;
// - every active slot's bytes, cycleStart to cycleStart + cycleLength, lie in the palette,
//   and cycleLength is 0 (an empty slot, never rotated nor sent) or at least one colour.
// pushCycle only creates such slots; prepareCycles makes the stored table obey them.

namespace {

constexpr uint16_t colourBytes = 3;

bool slotInsidePalette(const ShowData RETRACE_SHOW& show, uint16_t slot) {
    const uint16_t start = show.cycleStart[slot];
    const uint16_t length = show.cycleLength[slot];
    return start <= paletteBytes && length <= paletteBytes - start && (length == 0 || length >= colourBytes);
}

void rotateByOneColour(uint8_t RETRACE_SHOW* range, uint16_t length) {
    const uint8_t red = range[0], green = range[1], blue = range[2];
    moveShowBytes(range, range + colourBytes, static_cast<uint16_t>(length - colourBytes));
    range[length - 3] = red;
    range[length - 2] = green;
    range[length - 1] = blue;
}

}  // namespace

// A show must start with no slot active. One that stores another cycleTop keeps the slots
// it names, as far as they are slots: a cycleTop of cycleSlots or more (other than noCycle)
// is taken as no slot. An active slot whose range reaches beyond the palette is emptied.
void prepareCycles() {
    ShowData RETRACE_SHOW& show = showData();
    if (show.cycleTop != noCycle && show.cycleTop >= cycleSlots) show.cycleTop = noCycle;
    if (show.cycleTop == noCycle) return;
    for (uint16_t slot = 0; slot <= show.cycleTop; ++slot) {
        if (slotInsidePalette(show, slot)) continue;
        show.cycleStart[slot] = 0;
        show.cycleEnd[slot] = 0;
        show.cycleLength[slot] = 0;
    }
}

// A push while all 20 slots are active is ignored: the top slot stays as it is, and the pop
// meant for the ignored push stops the top slot instead. A push with first >= end takes a
// slot with an empty range, which keeps the pairing of pushes and pops and changes no colour.
void pushCycle(uint8_t first, uint8_t end, uint8_t delay) {
    ShowData RETRACE_SHOW& show = showData();
    if (show.cycleTop == cycleSlots - 1) return;
    const uint16_t slot = static_cast<uint16_t>(show.cycleTop + 1);
    show.cycleTop = slot;
    const uint16_t start = static_cast<uint16_t>(first * colourBytes);
    const uint16_t stop = first < end ? static_cast<uint16_t>(end * colourBytes) : start;
    show.cycleFirst[slot] = first;
    show.cycleStart[slot] = start;
    show.cycleEnd[slot] = stop;
    show.cycleLength[slot] = static_cast<uint16_t>(stop - start);
    show.cycleDelay[slot] = delay;
    show.cycleCountdown[slot] = 0;
}

// A pop while no slot is active does nothing.
void popCycle(Restore restore) {
    ShowData RETRACE_SHOW& show = showData();
    const uint16_t slot = show.cycleTop;
    if (slot == noCycle) return;
    const uint16_t start = show.cycleStart[slot];
    const uint16_t length = show.cycleLength[slot];
    if (restore == Restore::Yes && length != 0) {
        const uint8_t RETRACE_SHOW* picture = pictureDac();
        for (uint16_t i = start; i < start + length; ++i) show.cyclePalette[i] = picture[i];
        writeDacRange(static_cast<uint8_t>(show.cycleFirst[slot]), show.cyclePalette + start, length);
    }
    show.cycleTop = static_cast<uint16_t>(slot - 1);
}

// A copy with from >= until copies nothing and writes no DAC entry; one whose destination
// would run past colour 255 stops at colour 255.
void copyPalette(uint8_t from, uint8_t until, uint8_t to) {
    ShowData RETRACE_SHOW& show = showData();
    show.copyFrom = static_cast<uint16_t>(from * colourBytes);
    show.copyUntil = static_cast<uint16_t>(until * colourBytes);
    show.copyFirst = to;
    show.copyTo = static_cast<uint16_t>(to * colourBytes);
    uint16_t length = from < until ? static_cast<uint16_t>(show.copyUntil - show.copyFrom) : 0;
    if (length > paletteBytes - show.copyTo) length = static_cast<uint16_t>(paletteBytes - show.copyTo);
    show.copyLength = length;
    if (length == 0) return;
    const uint8_t RETRACE_SHOW* source = pictureDac() + show.copyFrom;
    uint8_t RETRACE_SHOW* destination = show.cyclePalette + show.copyTo;
    for (uint16_t i = 0; i < length; ++i) destination[i] = source[i];
    writeDacRange(to, destination, length);
}

SlotTick tickSlot(uint16_t delay, uint16_t countdown) {
    if (delay != 0 && countdown != 0) return SlotTick{false, static_cast<uint16_t>(countdown - 1)};
    return SlotTick{true, delay};
}

void tickCycles() {
    ShowData RETRACE_SHOW& show = showData();
    if (show.cycleTop == noCycle) return;
    for (uint16_t slot = 0; slot <= show.cycleTop; ++slot) {
        const SlotTick tick = tickSlot(show.cycleDelay[slot], show.cycleCountdown[slot]);
        show.cycleCountdown[slot] = tick.countdown;
        const uint16_t length = show.cycleLength[slot];
        if (tick.rotates && length != 0) rotateByOneColour(show.cyclePalette + show.cycleStart[slot], length);
    }
}

void uploadCycles() {
    ShowData RETRACE_SHOW& show = showData();
    if (show.cycleTop == noCycle) return;
    for (uint16_t slot = 0; slot <= show.cycleTop; ++slot) {
        const uint16_t length = show.cycleLength[slot];
        if (length == 0) continue;
        writeDacRange(static_cast<uint8_t>(show.cycleFirst[slot]), show.cyclePalette + show.cycleStart[slot], length);
    }
}
