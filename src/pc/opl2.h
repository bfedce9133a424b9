#pragma once
// The YM3812 (OPL2) of an AdLib-compatible card at ports 0x388 (the index to write, and a
// read of the status register) and 0x389 (the data). The sound itself is left to whoever
// listens: the chip keeps its registers, its two timers and status register as a program's
// detection reads them, and hands every write with its moment to an OplRecorder.
#include <cstdint>
#include <vector>

namespace pc {

constexpr uint16_t oplIndexPort = 0x388;
constexpr uint16_t oplDataPort = 0x389;

// Register 0x04, the timer control.
constexpr uint8_t oplTimerControl = 0x04;
constexpr uint8_t oplTimer1Register = 0x02;
constexpr uint8_t oplTimer2Register = 0x03;
// Status bits: the interrupt flag, set with either timer's, and the timers' own.
constexpr uint8_t oplStatusInterrupt = 0x80;
constexpr uint8_t oplStatusTimer1 = 0x40;
constexpr uint8_t oplStatusTimer2 = 0x20;

// One write to the data port: the register the index named, the value, and the dot it
// reached the chip.
struct OplWrite {
    uint64_t dot = 0;
    uint8_t index = 0;
    uint8_t value = 0;
    bool operator==(const OplWrite&) const = default;
};

// Receives every data write in the order the program makes them, in the PC's own thread.
class OplRecorder {
public:
    virtual ~OplRecorder() = default;
    virtual void oplWritten(const OplWrite& write) = 0;
};

// A recorder that keeps them all.
class OplWriteLog : public OplRecorder {
public:
    void oplWritten(const OplWrite& write) override { writes.push_back(write); }
    std::vector<OplWrite> writes;
};

// A timer counts up from its register's value once a tick (80 us for timer 1, 320 us for
// timer 2) and sets its status flag when it overflows past 255, unless masked.
struct OplTimer {
    bool running = false;
    bool masked = false;
    uint64_t overflowDot = 0;
};

struct Opl2 {
    uint8_t index = 0;
    uint8_t registers[256] = {};
    OplTimer timer1;
    OplTimer timer2;
    // The status register's flags as they stood at the last access.
    uint8_t flags = 0;
    OplRecorder* recorder = nullptr;

    void writeIndex(uint8_t value) { index = value; }
    void writeData(uint8_t value, uint64_t dot);
    uint8_t readStatus(uint64_t dot);

private:
    void runTimers(uint64_t dot);
};

}  // namespace pc
