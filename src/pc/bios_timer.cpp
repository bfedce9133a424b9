#include "pc/bios_timer.h"

namespace pc {

uint32_t biosTickCount(const Memory& memory) {
    return memory.read16(biosTickCountLinear) | uint32_t{memory.read16(biosTickCountLinear + 2)} << 16;
}

void biosTimerInterrupt(Memory& memory, InterruptController& interruptController) {
    uint32_t ticks = biosTickCount(memory) + 1;
    if (ticks >= biosTicksPerDay) {
        ticks = 0;
        memory.write8(biosMidnightFlagLinear, 1);
    }
    memory.write16(biosTickCountLinear, static_cast<uint16_t>(ticks));
    memory.write16(biosTickCountLinear + 2, static_cast<uint16_t>(ticks >> 16));
    interruptController.writeCommand(nonSpecificEndOfInterrupt);
}

}  // namespace pc
