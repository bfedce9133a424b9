// retrace-runner.so.
#include "app/modules/module_entries.h"
#include "runner/dos_runner.h"

namespace {

class RunnerRun : public ClockedDosRun {
public:
    RunnerRun(pc::VirtualPc& pc, std::span<const uint8_t> executable, uint64_t instructionsPerSecond, bool dosBoxCycles)
        : runner_(pc, executable) {
        runner_.clockInstructions(instructionsPerSecond, dosBoxCycles
                                                             ? runner::DosRunner::InstructionClock::DosBoxCycles
                                                             : runner::DosRunner::InstructionClock::PerInstruction);
    }
    host::RunOutcome run() override { return runner_.run(); }
    const std::string& fault() const override { return runner_.fault(); }

private:
    runner::DosRunner runner_;
};

std::unique_ptr<ClockedDosRun> openRun(pc::VirtualPc& pc, std::span<const uint8_t> executable,
                                       uint64_t instructionsPerSecond, bool dosBoxCycles) {
    return std::make_unique<RunnerRun>(pc, executable, instructionsPerSecond, dosBoxCycles);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const RunnerModule retraceRunnerModule = {
    &runner::available,
    &openRun,
};
