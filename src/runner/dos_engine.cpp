// The emulators the program runs on, the hooks every one of them has, and their registers.
#include "runner/dos_engine.h"

#include <cstdio>
#include <stdexcept>

namespace runner {

std::string hexDigits(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

DosRunner::Engine::Engine(pc::VirtualPc& pc, std::span<const uint8_t> executable) : pc_(pc) {
    check(uc_open(UC_ARCH_X86, UC_MODE_16, &uc_), "starting the emulator");
    mainUc_ = uc_;
    try {
        addHooks(uc_);
        load(executable);
    } catch (...) {
        uc_close(uc_);
        throw;
    }
}

DosRunner::Engine::~Engine() {
    uc_close(mainUc_);
    if (interruptUc_) uc_close(interruptUc_);
}

// The emulated processor works on the PC's own memory, so the VGA's scan-out, the BIOS
// keyboard buffer and the host machine's view of the blocks all see its writes.
void DosRunner::Engine::addHooks(uc_engine* uc) {
    check(uc_mem_map_ptr(uc, 0, pc::memoryBytes, UC_PROT_ALL, pc_.memory().data()), "mapping the PC's memory");
    uc_hook hook;
    check(uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&onInterrupt), this, 1, 0),
          "hooking interrupts");
    check(uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&onIn), this, 1, 0, UC_X86_INS_IN),
          "hooking IN");
    check(uc_hook_add(uc, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(&onOut), this, 1, 0, UC_X86_INS_OUT),
          "hooking OUT");
    check(uc_hook_add(uc, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&onBlock), this, 1, 0), "hooking blocks");
    check(uc_hook_add(uc, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&onInvalidMemory), this, 1, 0),
          "hooking invalid memory");
}

// With the checks and counts the program's emulator has, which are all set before a run.
void DosRunner::Engine::startInterruptEngine() {
    check(uc_open(UC_ARCH_X86, UC_MODE_16, &interruptUc_), "starting the interrupts' emulator");
    addHooks(interruptUc_);
    if (confined_) hookWrites(interruptUc_);
    if (counting_) hookCounting(interruptUc_);
    if (instructionsPerSecond_) hookClock(interruptUc_);
    if (accessCheck_) hookAccessCheck(interruptUc_, interruptAccessCheck_);
}

void DosRunner::Engine::check(uc_err error, const char* what) {
    if (error != UC_ERR_OK) throw std::runtime_error(std::string("emulator: ") + what + ": " + uc_strerror(error));
}

uint32_t DosRunner::Engine::reg(int id) {
    uint32_t value = 0;
    uc_reg_read(uc_, id, &value);
    return value;
}

void DosRunner::Engine::setReg(int id, uint32_t value) {
    uc_reg_write(uc_, id, &value);
}

std::string DosRunner::Engine::where() {
    return hexDigits(reg(UC_X86_REG_CS) & 0xFFFF, 4) + ":" + hexDigits(reg(UC_X86_REG_IP) & 0xFFFF, 4);
}

void DosRunner::Engine::stopWithFault(const std::string& message) {
    if (fault.empty()) fault = message + " at " + where();
    uc_emu_stop(uc_);
}

bool DosRunner::Engine::onInvalidMemory(uc_engine*, uc_mem_type, uint64_t address, int, int64_t, void* self) {
    Engine& engine = *static_cast<Engine*>(self);
    engine.fault = "memory access at linear " + hexDigits(static_cast<uint32_t>(address), 8) +
                   " outside the first megabyte at " + engine.where();
    return false;
}

}  // namespace runner
