#include "pc/opl2.h"

#include "pc/timing.h"

namespace pc {

namespace {

constexpr uint64_t timer1TickMicroseconds = 80;
constexpr uint64_t timer2TickMicroseconds = 320;
constexpr uint8_t controlResetFlags = 0x80;
constexpr uint8_t controlMaskTimer1 = 0x40;
constexpr uint8_t controlMaskTimer2 = 0x20;
constexpr uint8_t controlStartTimer2 = 0x02;
constexpr uint8_t controlStartTimer1 = 0x01;
// A YM3812 reads its status register's unused low bits as 110.
constexpr uint8_t statusIdleBits = 0x06;

uint64_t overflowAfter(uint8_t preset, uint64_t tickMicroseconds, uint64_t dot) {
    return dot + dotsFromMicroseconds((256u - preset) * tickMicroseconds);
}

void control(OplTimer& timer, bool start, bool masked, uint8_t preset, uint64_t tickMicroseconds, uint64_t dot) {
    timer.masked = masked;
    if (start && !timer.running) timer.overflowDot = overflowAfter(preset, tickMicroseconds, dot);
    timer.running = start;
}

}  // namespace

void Opl2::runTimers(uint64_t dot) {
    if (timer1.running && !timer1.masked && dot >= timer1.overflowDot) flags |= oplStatusTimer1 | oplStatusInterrupt;
    if (timer2.running && !timer2.masked && dot >= timer2.overflowDot) flags |= oplStatusTimer2 | oplStatusInterrupt;
}

void Opl2::writeData(uint8_t value, uint64_t dot) {
    runTimers(dot);
    registers[index] = value;
    if (index == oplTimerControl) {
        // With bit 7 set the write only clears the flags; the timers run on as they were.
        if (value & controlResetFlags) {
            flags = 0;
        } else {
            control(timer1, value & controlStartTimer1, value & controlMaskTimer1, registers[oplTimer1Register],
                    timer1TickMicroseconds, dot);
            control(timer2, value & controlStartTimer2, value & controlMaskTimer2, registers[oplTimer2Register],
                    timer2TickMicroseconds, dot);
        }
    }
    if (recorder) recorder->oplWritten(OplWrite{dot, index, value});
}

uint8_t Opl2::readStatus(uint64_t dot) {
    runTimers(dot);
    return flags | statusIdleBits;
}

}  // namespace pc
