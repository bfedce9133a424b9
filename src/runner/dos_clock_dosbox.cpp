// DOSBox 0.74's count of cycles under InstructionClock::DosBoxCycles, where `--cpu dosbox`
// and a number of cycles must pace the player as DOSBox does (tests/dos/cycle_timing.S
// measures each rule):
// - The emulator meets a rep string instruction once an element and once more for the
//   test that ends it; DOSBox's core charges the elements alone (the instruction's own
//   cycle is given back).
// - DOSBox gives each millisecond its cycles and starts the next one afresh, forgiving what
//   the last instruction ran past its end. A rep move, store, load or port string stops at
//   the end and goes on in the next millisecond, but a repeated compare or scan runs to its
//   end in one piece: the elements past the millisecond's end cost nothing. The player's
//   draw of changes looks for the changed pixels with `repz cmpsb` along the band, so
//   DOSBox draws a band of long unchanged runs faster than its cycles.
// - DOSBox ends a stretch of cycles at its next event, but a compare runs on past it, and
//   the event waits for the compare's end. The event that starts a frame takes that moment
//   as the frame's start, and the retrace signal of that frame comes as much later; its
//   drawing and the next frame keep their times (tests/dos/frame_lag.S: a compare of 1 500
//   begun up to 1 400 cycles before a frame's start puts the frame's retrace behind by its
//   elements past the start, those within the millisecond, and the next retrace is on time).
// - A port access adds DOSBox's I/O delay (clockInstructions), but never past the end of the
//   millisecond, and a rep port string instruction has charged all its elements before its
//   first access: a part of the palette's upload with `rep outsb` near the end of a
//   millisecond pays less than its delay, or none.
// - DOSBox's BIOS is native code run within the one instruction of its INT: its port
//   accesses pay the I/O delay while at least three delays are left of the millisecond and
//   nothing after (tests/dos/dac_phase.S). A palette load of 256 entries, 1 538 cycles at
//   3000 when begun early, costs only the rest of the millisecond when begun late, so a fade
//   step whose pass leaves less than that ends on the millisecond's boundary.
#include "pc/timing.h"
#include "runner/dos_engine.h"

namespace runner {

namespace {

bool isPrefix(uint8_t byte) {
    switch (byte) {
        case 0x26:  // ES:
        case 0x2E:  // CS:
        case 0x36:  // SS:
        case 0x3E:  // DS:
        case 0x64:  // FS:
        case 0x65:  // GS:
        case 0x66:  // operand size
        case 0x67:  // address size
        case 0xF0:  // lock
        case 0xF2:  // repnz
        case 0xF3:  // rep, repz
            return true;
        default:
            return false;
    }
}

bool isStringOpcode(uint8_t opcode) {
    return (opcode >= 0x6C && opcode <= 0x6F) || (opcode >= 0xA4 && opcode <= 0xA7) ||
           (opcode >= 0xAA && opcode <= 0xAF);
}

enum class StringKind { None, Compare, Port, Memory };

StringKind kindOf(uint8_t opcode) {
    if (opcode == 0xA6 || opcode == 0xA7 || opcode == 0xAE || opcode == 0xAF) return StringKind::Compare;
    if (opcode >= 0x6C && opcode <= 0x6F) return StringKind::Port;
    return StringKind::Memory;
}

struct StringInstruction {
    bool repeated = false;
    StringKind kind = StringKind::None;
    bool wideAddress = false;
};

// The prefixes of the instruction at `code` and whether a rep prefix stands before a
// string opcode; most instructions have no prefix and leave at the first byte.
StringInstruction decode(const uint8_t* code, uint32_t size) {
    StringInstruction instruction;
    bool rep = false;
    for (uint32_t i = 0; i < size; ++i) {
        const uint8_t byte = code[i];
        if (!isPrefix(byte)) {
            instruction.repeated = rep && isStringOpcode(byte);
            if (instruction.repeated) instruction.kind = kindOf(byte);
            return instruction;
        }
        if (byte == 0xF2 || byte == 0xF3) rep = true;
        if (byte == 0x67) instruction.wideAddress = true;
    }
    return instruction;
}

}  // namespace

void DosRunner::Engine::onDosBoxCycles(uc_engine* uc, uint64_t address, uint32_t size, void* self) {
    Engine& engine = *static_cast<Engine*>(self);
    const uint8_t* code = engine.pc_.memory().data() + address;
    if (engine.compareUnderWay_ && address != engine.lastClockedAddress_) engine.noteCompareEnd();
    engine.unclockedInstructions_ += isPrefix(code[0]) ? engine.prefixedInstructionCycles(uc, address, code, size) : 1;
    engine.lastClockedAddress_ = address;
}

// An instruction with prefixes costs a cycle, as any; a meeting with a rep string
// instruction one for its element, none for the test at a count of 0 that ends it, and none
// for a compare's or scan's elements after the end of the millisecond in which it began.
// (DOSBox stops a compare or scan at the first element that ends it, as the emulator does.)
uint64_t DosRunner::Engine::prefixedInstructionCycles(uc_engine* uc, uint64_t address, const uint8_t* code,
                                                      uint32_t size) {
    const StringInstruction instruction = decode(code, size);
    if (!instruction.repeated) return 1;
    uint32_t count = 0;
    uc_reg_read(uc, UC_X86_REG_ECX, &count);
    if (!instruction.wideAddress) count &= 0xFFFF;
    if (count == 0) return 0;
    if (instruction.kind == StringKind::Port) portElementsAhead_ = count - 1;
    if (instruction.kind != StringKind::Compare) return 1;
    const uint64_t millisecond = cyclesNow() / (instructionsPerSecond_ / 1000);
    if (address != lastClockedAddress_) {
        compareMillisecond_ = millisecond;
        compareFrame_ = dotsNow() / pc::dotsPerFrame;
        compareUnderWay_ = true;
        return 1;
    }
    return millisecond == compareMillisecond_ ? 1 : 0;
}

void DosRunner::Engine::noteCompareEnd() {
    compareUnderWay_ = false;
    const uint64_t now = dotsNow();
    const uint64_t frame = now / pc::dotsPerFrame;
    if (frame != compareFrame_) pc_.delayRetraceSignal(frame, now - frame * pc::dotsPerFrame);
}

uint64_t DosRunner::Engine::dotsNow() const {
    const unsigned __int128 scaled =
        static_cast<unsigned __int128>(unclockedInstructions_) * pc::dotsPerSecond + clockRemainder_;
    return pc_.dots() + static_cast<uint64_t>(scaled / instructionsPerSecond_);
}

void DosRunner::Engine::clockPortAccess(bool write) {
    const uint64_t delay = write ? portWriteCycles_ : portReadCycles_;
    const uint64_t ahead = portElementsAhead_;
    portElementsAhead_ = 0;
    if (delay == 0) return;
    const uint64_t cyclesPerMillisecond = instructionsPerSecond_ / 1000;
    const uint64_t left = cyclesPerMillisecond - cyclesNow() % cyclesPerMillisecond;
    const uint64_t room = left > ahead ? left - ahead : 0;
    unclockedInstructions_ += delay < room ? delay : room;
}

uint64_t DosRunner::Engine::serviceAccessCycles(uint64_t accesses, bool write) const {
    const uint64_t delay = write ? portWriteCycles_ : portReadCycles_;
    if (delay == 0) return 0;
    const uint64_t cyclesPerMillisecond = instructionsPerSecond_ / 1000;
    const uint64_t left = cyclesPerMillisecond - cyclesNow() % cyclesPerMillisecond;
    if (left < 3 * delay) return 0;
    // Each access that finds 3 delays or more left pays one: those down to 2 delays and a part.
    const uint64_t paying = (left - 3 * delay) / delay + 1;
    return delay * (accesses < paying ? accesses : paying);
}

uint64_t DosRunner::Engine::cyclesNow() const {
    const unsigned __int128 scaled = static_cast<unsigned __int128>(pc_.dots()) * instructionsPerSecond_ +
                                     clockRemainder_ +
                                     static_cast<unsigned __int128>(unclockedInstructions_) * pc::dotsPerSecond;
    return static_cast<uint64_t>(scaled / pc::dotsPerSecond);
}

}  // namespace runner
