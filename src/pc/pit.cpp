#include "pc/pit.h"

namespace pc {

namespace {

constexpr uint8_t channelBits(uint8_t control) {
    return control >> 6;
}

}  // namespace

void ProgrammableIntervalTimer::writeControl(uint8_t value, uint64_t dot) {
    if (channelBits(value) != 0) return;
    PitChannel& channel = channel0;
    const auto access = static_cast<PitAccess>((value >> 4) & 3);
    if (access == PitAccess::Latch) {
        if (!channel.latched) {
            channel.latch = countAt(dot);
            channel.latched = true;
        }
        return;
    }
    // A control word stops the channel until its new count is written, and starts both
    // flip-flops afresh. Modes 6 and 7 are 2 and 3 again.
    channel.access = access;
    channel.mode = static_cast<uint8_t>((value >> 1) & 7);
    if (channel.mode >= 6) channel.mode = static_cast<uint8_t>(channel.mode - 4);
    channel.counting = false;
    channel.writeHighNext = false;
    channel.readHighNext = false;
    channel.latched = false;
}

void ProgrammableIntervalTimer::writeChannel0(uint8_t value, uint64_t dot) {
    PitChannel& channel = channel0;
    switch (channel.access) {
        case PitAccess::LowByte:
            load(value, dot);
            break;
        case PitAccess::HighByte:
            load(static_cast<uint16_t>(value << 8), dot);
            break;
        case PitAccess::LowThenHigh:
            if (!channel.writeHighNext) {
                channel.lowByteWritten = value;
                channel.writeHighNext = true;
                // Half a count: the channel waits for the other half.
                channel.counting = false;
            } else {
                channel.writeHighNext = false;
                load(static_cast<uint16_t>(channel.lowByteWritten | value << 8), dot);
            }
            break;
        case PitAccess::Latch:
            break;
    }
}

uint8_t ProgrammableIntervalTimer::readChannel0(uint64_t dot) {
    PitChannel& channel = channel0;
    const uint16_t count = channel.latched ? channel.latch : countAt(dot);
    uint8_t value = 0;
    switch (channel.access) {
        case PitAccess::LowByte:
            value = static_cast<uint8_t>(count);
            channel.latched = false;
            break;
        case PitAccess::HighByte:
            value = static_cast<uint8_t>(count >> 8);
            channel.latched = false;
            break;
        case PitAccess::LowThenHigh:
        case PitAccess::Latch:
            value = static_cast<uint8_t>(channel.readHighNext ? count >> 8 : count);
            if (channel.readHighNext) channel.latched = false;
            channel.readHighNext = !channel.readHighNext;
            break;
    }
    return value;
}

void ProgrammableIntervalTimer::load(uint16_t reload, uint64_t dot) {
    PitChannel& channel = channel0;
    channel.reload = reload;
    channel.loadDot = dot;
    channel.periods = 0;
    channel.counting = true;
}

// Rounded up to the dot in which the period's last PIT clock ends.
uint64_t ProgrammableIntervalTimer::nextInterruptDot() const {
    const PitChannel& channel = channel0;
    if (!channel.counting || (channel.mode != 2 && channel.mode != 3)) return UINT64_MAX;
    const uint64_t clocks = (channel.periods + 1) * pitPeriodClocks(channel.reload);
    return channel.loadDot + (clocks * pitDotsNumerator + pitDotsDenominator - 1) / pitDotsDenominator;
}

// The count as mode 2 shows it, from the divisor down to 1; mode 3 counts by twos on a real
// PIT, which nothing here reads.
uint16_t ProgrammableIntervalTimer::countAt(uint64_t dot) const {
    const PitChannel& channel = channel0;
    if (!channel.counting || dot < channel.loadDot) return channel.reload;
    const uint64_t clocks = (dot - channel.loadDot) * pitDotsDenominator / pitDotsNumerator;
    const uint32_t period = pitPeriodClocks(channel.reload);
    return static_cast<uint16_t>(period - clocks % period);
}

}  // namespace pc
