#pragma once
// Channel 0 of the 8253/8254 programmable interval timer, whose output is IRQ 0. Its input
// is the 1.193182 MHz clock (105/88 MHz); it counts down from the divisor the program
// writes (0 stands for 65536) and raises the line once a period. The BIOS leaves it in
// mode 3 (square wave) with divisor 0, 18.2 interrupts a second; a program may set mode 2
// (rate generator), which has the same period. Both are modelled; a channel set to any
// other mode, or whose count is half written, raises nothing. Channels 1 and 2 are not.
#include <cstdint>

namespace pc {

constexpr uint16_t pitChannel0Port = 0x40;
constexpr uint16_t pitControlPort = 0x43;
constexpr uint8_t timerIrq = 0;

// Dots of the 25.175 MHz clock per PIT clock: 25 175 000 * 88 / 105 000 000 = 11077 / 525.
constexpr uint64_t pitDotsNumerator = 11077;
constexpr uint64_t pitDotsDenominator = 525;

// How the program reaches the count through port 0x40 (control word bits 5-4).
enum class PitAccess : uint8_t { Latch = 0, LowByte = 1, HighByte = 2, LowThenHigh = 3 };

struct PitChannel {
    // Control word bits 3-1: 2 rate generator, 3 square wave.
    uint8_t mode = 3;
    PitAccess access = PitAccess::LowThenHigh;
    // The divisor, 0 for 65536.
    uint16_t reload = 0;
    // Whether the channel counts: from the count's last byte written until the next
    // control word.
    bool counting = true;
    // The lobyte/hibyte flip-flops of writes and of reads.
    bool writeHighNext = false;
    bool readHighNext = false;
    uint8_t lowByteWritten = 0;
    // A count latched by control word access 0, read out before the live count.
    bool latched = false;
    uint16_t latch = 0;
    // The dot at which the current divisor was loaded, and the periods completed since.
    uint64_t loadDot = 0;
    uint64_t periods = 0;
};

class ProgrammableIntervalTimer {
public:
    // The BIOS's setting since power-on: mode 3, divisor 65536, counting from dot 0.
    PitChannel channel0;

    void writeControl(uint8_t value, uint64_t dot);
    void writeChannel0(uint8_t value, uint64_t dot);
    uint8_t readChannel0(uint64_t dot);

    // The dot at which IRQ 0 next rises; UINT64_MAX when the channel raises nothing.
    uint64_t nextInterruptDot() const;
    // The period ending at nextInterruptDot() is over.
    void completePeriod() { ++channel0.periods; }

private:
    void load(uint16_t reload, uint64_t dot);
    uint16_t countAt(uint64_t dot) const;
};

// The PIT clocks in a divisor: 0 stands for 65536.
constexpr uint32_t pitPeriodClocks(uint16_t reload) {
    return reload == 0 ? 0x10000u : reload;
}

}  // namespace pc
