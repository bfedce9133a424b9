// The runner in a build without the x86 emulator: tests that need it skip.
#include <stdexcept>

#include "runner/dos_runner.h"

namespace runner {

bool available() {
    return false;
}

class DosRunner::Engine {};

DosRunner::DosRunner(pc::VirtualPc&, std::span<const uint8_t>) {
    throw std::logic_error("this build has no x86 emulator (libunicorn-dev)");
}
DosRunner::~DosRunner() = default;
void DosRunner::confineWrites(std::vector<Region>) {}
void DosRunner::countInstructions(Where) {}
void DosRunner::countStoresInto(Region) {}
void DosRunner::clockInstructions(uint64_t, InstructionClock) {}
void DosRunner::checkAccesses() {}
host::RunOutcome DosRunner::run() {
    return {};
}
uint64_t DosRunner::instructions() const {
    return 0;
}
uint64_t DosRunner::storesCounted() const {
    return 0;
}
uint64_t DosRunner::interruptInstructions() const {
    return 0;
}
const std::unordered_map<uint32_t, uint64_t>& DosRunner::instructionsByAddress() const {
    static const std::unordered_map<uint32_t, uint64_t> none;
    return none;
}
const std::vector<StrayWrite>& DosRunner::strayWrites() const {
    static const std::vector<StrayWrite> none;
    return none;
}
const std::string& DosRunner::fault() const {
    static const std::string none;
    return none;
}

}  // namespace runner
