#include "music/opl.h"

#include "machine/vga.h"
#include "music/music_block.h"

namespace {

constexpr uint8_t timer1Preset = 0x02;
constexpr uint8_t timerControl = 0x04;
constexpr uint8_t timersMaskedAndStopped = 0x60;
constexpr uint8_t timerFlagsReset = 0x80;
constexpr uint8_t timer1Started = 0x21;  // timer 1 on, timer 2 masked
constexpr uint8_t statusFlags = 0xE0;
constexpr uint8_t statusTimer1Overflowed = 0xC0;

constexpr uint8_t totalLevel = 0x40;
constexpr uint8_t keyOnBlock = 0xB0;
constexpr uint8_t rhythm = 0xBD;
constexpr uint8_t fullAttenuation = 0x3F;
constexpr uint8_t carrierOffset = 3;

void resetTimers() {
    oplWrite(timerControl, timersMaskedAndStopped);
    oplWrite(timerControl, timerFlagsReset);
}

}  // namespace

// A write takes some 45 us on the ISA bus, and longer on a slow processor, so the retrace
// signal (64 us) is looked at twice a write: a wait that the music's interrupt holds up
// then sees a retrace it would miss.
void oplWrite(uint8_t index, uint8_t value) {
    constexpr uint16_t firstHalf = oplReadsAfterData / 2;
    portOut8(oplIndexPort, index);
    portReadDelay(oplIndexPort, oplReadsAfterIndex);
    portOut8(oplDataPort, value);
    portReadDelay(oplIndexPort, firstHalf);
    noteRetraceSignal();
    portReadDelay(oplIndexPort, oplReadsAfterData - firstHalf);
    noteRetraceSignal();
}

bool oplDetect() {
    resetTimers();
    const uint8_t before = portIn8(oplIndexPort);
    oplWrite(timer1Preset, 0xFF);
    oplWrite(timerControl, timer1Started);
    // Two retrace waits are at least a frame's display, 13 ms, on every machine: the virtual
    // PC's port reads take no time, so a count of reads would wait for nothing there.
    waitRetrace();
    waitRetrace();
    const uint8_t after = portIn8(oplIndexPort);
    resetTimers();
    return (before & statusFlags) == 0 && (after & statusFlags) == statusTimer1Overflowed;
}

void oplSilence() {
    oplWrite(rhythm, 0);
    for (uint8_t voice = 0; voice < musicVoices; ++voice) {
        oplWrite(static_cast<uint8_t>(keyOnBlock + voice), 0);
        const uint8_t modulator = musicOperatorOffsets[voice];
        oplWrite(static_cast<uint8_t>(totalLevel + modulator), fullAttenuation);
        oplWrite(static_cast<uint8_t>(totalLevel + modulator + carrierOffset), fullAttenuation);
    }
}
