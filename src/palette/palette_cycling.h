#pragma once
// Colour-range cycling and palette copies, commanded by the scroll script. All colour work
// happens in cyclePalette; pictureDac is the source of every restore and copy; the DAC is
// written through its ports.
#include <stdint.h>

enum class Restore : uint8_t { No, Yes };

// What one tick does to a slot: a slot with a delay counts its countdown down to 0 and then
// rotates and starts again from the delay; a slot without one rotates every tick.
struct SlotTick {
    bool rotates;
    uint16_t countdown;
};
SlotTick tickSlot(uint16_t delay, uint16_t countdown);

// Puts the slot table into a state every operation below can rely on; runShow calls it
// once, before the first frame.
void prepareCycles();

void pushCycle(uint8_t first, uint8_t end, uint8_t delay);
void popCycle(Restore restore);
void copyPalette(uint8_t from, uint8_t until, uint8_t to);
// One tick per frame: rotates the due ranges in cyclePalette; the DAC is not touched.
void tickCycles();
// Sends every active range from cyclePalette to the DAC.
void uploadCycles();
