// The instructions' time under clockInstructions: each instruction counted as it runs, and
// the dots they come to handed to the PC's clock at the start of the next block and at the
// next port access or BIOS or DOS call.
#include "pc/timing.h"
#include "runner/dos_engine.h"

namespace runner {

void DosRunner::Engine::clockInstructions(uint64_t instructionsPerSecond, DosRunner::InstructionClock clock) {
    if (instructionsPerSecond == 0 || instructionsPerSecond_ != 0) return;
    instructionsPerSecond_ = instructionsPerSecond;
    dosBoxCycles_ = clock == DosRunner::InstructionClock::DosBoxCycles;
    if (dosBoxCycles_) {
        // DOSBox's I/O delay: its cycles a millisecond over 1024 (a read's microsecond) and
        // over 1365 (a write's 0.75), in whole cycles.
        const uint64_t cyclesPerMillisecond = instructionsPerSecond / 1000;
        portReadCycles_ = cyclesPerMillisecond / 1024;
        portWriteCycles_ = cyclesPerMillisecond / 1365;
    }
    // The program's drawing now takes time during the display too.
    pc_.scanOutByBeam();
    hookClock(uc_);
}

void DosRunner::Engine::hookClock(uc_engine* uc) {
    uc_hook hook;
    void* const callback =
        dosBoxCycles_ ? reinterpret_cast<void*>(&onDosBoxCycles) : reinterpret_cast<void*>(&onClockedInstruction);
    check(uc_hook_add(uc, &hook, UC_HOOK_CODE, callback, this, 1, 0), "hooking instructions");
}

// Instructions are counted as they run and their time is given to the PC at the start of
// the next block and at the next port access or BIOS or DOS call: a retrace wait sees the
// time the frame's work took, a retrace can fall anywhere in the frame's work, and so can
// a key's interrupt, as on the real machine.
void DosRunner::Engine::onClockedInstruction(uc_engine*, uint64_t, uint32_t, void* self) {
    ++static_cast<Engine*>(self)->unclockedInstructions_;
}

// The dots of the instructions counted, as an exact fraction of the dot clock: the
// remainder carries over, so the clock never drifts from the instruction count.
void DosRunner::Engine::clockUp() {
    if (unclockedInstructions_ == 0) return;
    clockRemainder_ += unclockedInstructions_ * pc::dotsPerSecond;
    unclockedInstructions_ = 0;
    const uint64_t dots = clockRemainder_ / instructionsPerSecond_;
    clockRemainder_ %= instructionsPerSecond_;
    if (dots) pc_.runUntilDot(pc_.dots() + dots);
}

}  // namespace runner
