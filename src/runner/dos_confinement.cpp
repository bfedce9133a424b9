// What the program may do: the regions it may write (confineWrites), the tables a BIOS call
// fills for it held to the same, and the real-mode rules each instruction is checked against
// (checkAccesses, access_check.h).
#include "runner/dos_engine.h"

namespace runner {

namespace {

constexpr size_t strayWritesKept = 256;

}  // namespace

void DosRunner::Engine::confineWrites(std::vector<Region> allowed) {
    allowed_ = std::move(allowed);
    if (!confined_) hookWrites(uc_);
    confined_ = true;
}

void DosRunner::Engine::hookWrites(uc_engine* uc) {
    uc_hook hook;
    check(uc_hook_add(uc, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&onWrite), this, 1, 0),
          "hooking memory writes");
}

void DosRunner::Engine::onWrite(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t, void* self) {
    static_cast<Engine*>(self)->noteWrite(static_cast<uint32_t>(address), static_cast<uint32_t>(size));
}

void DosRunner::Engine::noteWrite(uint32_t address, uint32_t bytes) {
    if (!confined_) return;
    for (const Region& region : allowed_)
        if (address >= region.first && address + bytes <= region.end) return;
    if (strayWrites.size() < strayWritesKept)
        strayWrites.push_back(StrayWrite{address, bytes, static_cast<uint16_t>(reg(UC_X86_REG_CS)),
                                         static_cast<uint16_t>(reg(UC_X86_REG_IP))});
}

void DosRunner::Engine::checkAccesses() {
    if (accessCheck_) return;
    hookAccessCheck(uc_, accessCheck_);
}

// Each emulator has a decoder of its own, as each has registers of its own.
void DosRunner::Engine::hookAccessCheck(uc_engine* uc, std::unique_ptr<AccessCheck>& accessCheck) {
    accessCheck = std::make_unique<AccessCheck>(uc, pc_.memory().data());
    uc_hook hook;
    check(uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&onCheckedInstruction), this, 1, 0),
          "hooking instructions");
}

void DosRunner::Engine::onCheckedInstruction(uc_engine* uc, uint64_t address, uint32_t, void* self) {
    Engine& engine = *static_cast<Engine*>(self);
    engine.guarded([&] {
        AccessCheck& check = uc == engine.mainUc_ ? *engine.accessCheck_ : *engine.interruptAccessCheck_;
        const std::string fault = check.check(static_cast<uint32_t>(address));
        if (!fault.empty()) engine.stopWithFault(fault);
    });
}

}  // namespace runner
