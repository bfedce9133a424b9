// The runner's face: each call handed to its engine (dos_engine.h).
#include <memory>

#include "runner/dos_engine.h"

namespace runner {

bool available() {
    return true;
}

DosRunner::DosRunner(pc::VirtualPc& pc, std::span<const uint8_t> executable)
    : engine_(std::make_unique<Engine>(pc, executable)) {}
DosRunner::~DosRunner() = default;
void DosRunner::confineWrites(std::vector<Region> allowed) {
    engine_->confineWrites(std::move(allowed));
}
void DosRunner::clockInstructions(uint64_t instructionsPerSecond, InstructionClock clock) {
    engine_->clockInstructions(instructionsPerSecond, clock);
}

void DosRunner::countInstructions(Where where) {
    engine_->countInstructions(where);
}
void DosRunner::countStoresInto(Region region) {
    engine_->countStoresInto(region);
}
void DosRunner::checkAccesses() {
    engine_->checkAccesses();
}
host::RunOutcome DosRunner::run() {
    return engine_->run();
}
uint64_t DosRunner::instructions() const {
    return engine_->instructions;
}
uint64_t DosRunner::storesCounted() const {
    return engine_->stores;
}

uint64_t DosRunner::interruptInstructions() const {
    return engine_->interruptInstructions;
}
const std::unordered_map<uint32_t, uint64_t>& DosRunner::instructionsByAddress() const {
    return engine_->instructionsByAddress;
}
const std::vector<StrayWrite>& DosRunner::strayWrites() const {
    return engine_->strayWrites;
}
const std::string& DosRunner::fault() const {
    return engine_->fault;
}

}  // namespace runner
