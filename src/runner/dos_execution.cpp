// The run: the program's emulator from its entry until it exits, stops or faults, taking the
// PC's interrupts between blocks and handing the ROM's traps to the BIOS model.
#include "runner/dos_engine.h"

namespace runner {

namespace {

// Where the program's emulator runs to: beyond any address, so only a stop ends it.
constexpr uint64_t noEnd = 1ull << 40;

}  // namespace

host::RunOutcome DosRunner::Engine::run() {
    // Keys that reached the keyboard while the PC sat at the DOS prompt are handled by the
    // BIOS before the program starts, as on the host. From then on the emulated processor's
    // interrupt flag decides when the PC's interrupts are taken, so the PC's own stays clear.
    pc_.serviceInterrupts();
    pc_.setInterruptFlag(false);
    execute(noEnd);
    return host::RunOutcome{pc_.runEnd(), pc_.exitCode(), pc_.retraces()};
}

void DosRunner::Engine::execute(uint64_t until) {
    while (pc_.running() && fault.empty()) {
        const bool interruptWaits = pc_.interruptController().pendingVector().has_value();
        if (interruptWaits && interruptsEnabled()) {
            takeInterrupt();
            continue;
        }
        // With a request waiting and interrupts disabled, one instruction at a time until
        // the program enables them again.
        resumeAfterStop_ = false;
        stoppedAtBlock_.reset();
        const uint64_t start = linear(UC_X86_REG_CS, UC_X86_REG_EIP);
        const uc_err error = uc_emu_start(uc_, start, until, 0, interruptWaits ? 1 : 0);
        if (stoppedAtBlock_)
            setReg(UC_X86_REG_EIP, static_cast<uint32_t>(*stoppedAtBlock_ - (reg(UC_X86_REG_CS) << 4)) & 0xFFFF);
        if (error == UC_ERR_OK && linear(UC_X86_REG_CS, UC_X86_REG_EIP) == until) return;
        if (error == UC_ERR_INSN_INVALID && pc::isBiosHandler(here())) {
            // The trap of a ROM stub at one of the BIOS's interrupt entries: the BIOS model
            // handles the interrupt, and the stub's iret after the two-byte trap returns.
            const pc::FarAddress stub = here();
            guarded([&] { pc_.runInterruptHandler(stub); });
            setReg(UC_X86_REG_EIP, stub.offset + 2u);
            continue;
        }
        if (error != UC_ERR_OK && fault.empty())
            fault = std::string("emulator: ") + uc_strerror(error) + " at " + where();
        const bool expected =
            interruptWaits || resumeAfterStop_ || (interruptsEnabled() && pc_.interruptController().pendingVector());
        if (!expected && pc_.running() && fault.empty()) fault = "the program stopped at " + where();
    }
}

}  // namespace runner
