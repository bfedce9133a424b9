#pragma once
// The BIOS's interrupt 8 handler, the one IRQ 0 reaches while the BIOS's vector stands: it
// counts the timer's ticks since midnight in the data area and ends the interrupt. The
// IBM BIOS also calls interrupt 1Ch there, which points at an iret until a program hooks
// it (none here does), and times out the diskette motor (there is none).
#include <cstdint>

#include "pc/interrupt_controller.h"
#include "pc/memory.h"

namespace pc {

// 40:6C, a 32-bit count of ticks since midnight, and 40:70, set when it passed midnight.
constexpr uint32_t biosTickCountLinear = 0x46C;
constexpr uint32_t biosMidnightFlagLinear = 0x470;
// 1 573 040 ticks of 65536 PIT clocks are 24 hours.
constexpr uint32_t biosTicksPerDay = 0x1800B0;

void biosTimerInterrupt(Memory& memory, InterruptController& interruptController);

uint32_t biosTickCount(const Memory& memory);

}  // namespace pc
