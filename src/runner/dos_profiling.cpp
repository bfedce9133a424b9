// The counts a benchmark reads: the instructions executed, in all or at each address, and
// the stores into one region.
#include "runner/dos_engine.h"

namespace runner {

void DosRunner::Engine::countInstructions(DosRunner::Where where) {
    if (counting_) return;
    countByAddress_ = where == DosRunner::Where::ByAddress;
    hookCounting(uc_);
    counting_ = true;
}

void DosRunner::Engine::hookCounting(uc_engine* uc) {
    uc_hook hook;
    void* const callback =
        countByAddress_ ? reinterpret_cast<void*>(&onProfiledInstruction) : reinterpret_cast<void*>(&onInstruction);
    check(uc_hook_add(uc, &hook, UC_HOOK_CODE, callback, this, 1, 0), "hooking instructions");
}

void DosRunner::Engine::onInstruction(uc_engine* uc, uint64_t, uint32_t, void* self) {
    Engine& engine = *static_cast<Engine*>(self);
    ++engine.instructions;
    if (uc != engine.mainUc_) ++engine.interruptInstructions;
}

void DosRunner::Engine::onProfiledInstruction(uc_engine* uc, uint64_t address, uint32_t, void* self) {
    Engine& engine = *static_cast<Engine*>(self);
    ++engine.instructions;
    if (uc != engine.mainUc_) ++engine.interruptInstructions;
    ++engine.instructionsByAddress[static_cast<uint32_t>(address)];
}

void DosRunner::Engine::countStoresInto(Region region) {
    const bool hooked = storeRegion_.has_value();
    storeRegion_ = region;
    if (hooked) return;
    uc_hook hook;
    check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&onCountedStore), this, 1, 0),
          "hooking memory writes");
}

void DosRunner::Engine::onCountedStore(uc_engine*, uc_mem_type, uint64_t address, int, int64_t, void* self) {
    Engine& engine = *static_cast<Engine*>(self);
    if (address >= engine.storeRegion_->first && address < engine.storeRegion_->end) ++engine.stores;
}

}  // namespace runner
