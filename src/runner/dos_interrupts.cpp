// Hardware interrupts on the emulated processor: a request taken at the start of a block
// when the program's flag lets it through, and a handler of the program's run on a second
// emulator when the PC takes the interrupt inside a service's time.
#include "runner/dos_engine.h"

namespace runner {

namespace {

// An interrupt the PC takes while time runs inside a service (a retrace wait, a BIOS call's
// cost, the time of the instructions under clockInstructions) is taken there and then, at
// its dot, as the host machine takes it: the handler runs to its iret on a second emulator
// over the same memory, from the interrupted registers, while the first stands still inside
// its hook. (This emulator cannot be entered again from its own hooks.) The handler's frame
// goes onto the interrupted stack with a return address in the ROM, where the second run
// ends; every register must then hold what it held, or the handler broke the program.
constexpr pc::FarAddress interruptReturn{0xFFF0, 0xF000};

}  // namespace

// An interrupt request is taken at the start of the next block of instructions: a stop
// asked for there leaves the emulator before the block's first instruction, so that is
// where the processor's place is exact. A request raised by a port access inside a
// block waits for the block's end, a few instructions at most. The emulator does not
// write the instruction pointer back when it leaves that way (it last wrote it at some
// earlier exit or port access, possibly far back), so the block's address, which the
// hook is given, is kept to resume from.
void DosRunner::Engine::blockStarts(uint64_t address) {
    // A request that waits is taken here, in the window, once the program's flag lets it.
    if (unclockedInstructions_ || pc_.interruptController().pendingVector()) {
        ServiceWindow window(*this);
        clockUp();
    }
    if (!pc_.interruptController().pendingVector() || !interruptsEnabled()) return;
    stoppedAtBlock_ = address;
    uc_emu_stop(uc_);
}

void DosRunner::Engine::onBlock(uc_engine*, uint64_t address, uint32_t, void* self) {
    static_cast<Engine*>(self)->blockStarts(address);
}

bool DosRunner::Engine::runInterruptHandler(pc::FarAddress address) {
    // A handler that enabled interrupts would need a third emulator; none here does.
    if (uc_ != mainUc_) {
        stopWithFault("an interrupt inside an interrupt handler, which this runner does not nest,");
        return true;
    }
    if (!interruptUc_) startInterruptEngine();
    static constexpr int saved[] = {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI,
                                    UC_X86_REG_EDI, UC_X86_REG_EBP, UC_X86_REG_ESP, UC_X86_REG_DS,  UC_X86_REG_ES,
                                    UC_X86_REG_FS,  UC_X86_REG_GS,  UC_X86_REG_SS};
    uint32_t before[std::size(saved)];
    for (size_t i = 0; i < std::size(saved); ++i) before[i] = reg(saved[i]);
    const uint32_t flags = reg(UC_X86_REG_EFLAGS);
    const bool resume = resumeAfterStop_;
    const std::optional<uint64_t> block = stoppedAtBlock_;
    uc_ = interruptUc_;
    for (size_t i = 0; i < std::size(saved); ++i) setReg(saved[i], before[i]);
    push16(static_cast<uint16_t>(flags));
    push16(interruptReturn.segment);
    push16(interruptReturn.offset);
    setReg(UC_X86_REG_EFLAGS, flags & ~(interruptFlagBit | trapFlagBit));
    setReg(UC_X86_REG_CS, address.segment);
    setReg(UC_X86_REG_EIP, address.offset);
    execute(pc::linearAddress(interruptReturn.segment, interruptReturn.offset));
    if (fault.empty() && pc_.running()) {
        for (size_t i = 0; i < std::size(saved); ++i)
            if (reg(saved[i]) != before[i]) {
                stopWithFault("the interrupt handler at " + hexDigits(address.segment, 4) + ":" +
                              hexDigits(address.offset, 4) +
                              " did not keep the interrupted code's registers; it returned");
                break;
            }
    }
    const std::string stopped = fault;
    uc_ = mainUc_;
    resumeAfterStop_ = resume;
    stoppedAtBlock_ = block;
    // A fault or an end found in the handler stops the program's emulator too.
    if (!stopped.empty() || !pc_.running()) uc_emu_stop(uc_);
    return true;
}

void DosRunner::Engine::push16(uint16_t value) {
    const uint16_t sp = static_cast<uint16_t>(reg(UC_X86_REG_SP) - 2);
    setReg(UC_X86_REG_SP, sp);
    pc_.memory().write16(pc::linearAddress(static_cast<uint16_t>(reg(UC_X86_REG_SS)), sp), value);
}

// As the processor takes a hardware interrupt: the controller names the vector, FLAGS, CS
// and IP go onto the stack, interrupts and single-stepping are disabled, and the vector's
// handler runs.
void DosRunner::Engine::takeInterrupt() {
    const uint8_t vector = pc_.interruptController().acknowledge();
    const uint32_t flags = reg(UC_X86_REG_EFLAGS);
    push16(static_cast<uint16_t>(flags));
    push16(static_cast<uint16_t>(reg(UC_X86_REG_CS)));
    push16(static_cast<uint16_t>(reg(UC_X86_REG_IP)));
    setReg(UC_X86_REG_EFLAGS, flags & ~(interruptFlagBit | trapFlagBit));
    const pc::FarAddress handler = pc_.interruptVector(vector);
    setReg(UC_X86_REG_CS, handler.segment);
    setReg(UC_X86_REG_EIP, handler.offset);
}

}  // namespace runner
