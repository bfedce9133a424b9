#include "app/show_run.h"

#include <map>
#include <optional>
#include <stdexcept>

#include "app/modules/module_entries.h"
#include "app/number_options.h"

namespace {

// Instructions a millisecond. DOSBox's real-mode default; then processors of the time, from
// the player's frame of some 21 000 instructions, which Intel's timings put at about 84 000
// clocks on a 386 (4 a instruction) and 48 000 on a 486 (2.3 a instruction).
const std::map<std::string, uint64_t>& presets() {
    static const std::map<std::string, uint64_t> table{
        {"dosbox", 3000}, {"386sx-16", 4000}, {"386dx-33", 8250}, {"486dx-33", 14500}, {"486dx2-66", 29000},
    };
    return table;
}

std::string presetNames() {
    std::string names;
    for (const auto& [name, speed] : presets()) names += name + " (" + std::to_string(speed) + "), ";
    return names;
}

// The instructions a millisecond SPEED names, if it names any; 0 for the host.
std::optional<uint64_t> instructionsPerMillisecond(const std::string& speed) {
    const std::string lower = CLI::detail::to_lower(speed);
    if (lower.empty() || lower == "host") return 0;
    if (const auto preset = presets().find(lower); preset != presets().end()) return preset->second;
    return parseWholeNumber(speed, 1, 10'000'000);
}

std::string unknownSpeed(const std::string& speed) {
    return "unknown CPU '" + speed + "': use host, " + presetNames() + "or instructions a millisecond, " +
           wholeNumberRange(1, 10'000'000);
}

}  // namespace

class MachineRun::Machine {
public:
    virtual ~Machine() = default;
    virtual host::RunOutcome run() = 0;
};

namespace {

// The show's core compiled for the host, its work taking no time.
class HostRun : public MachineRun::Machine {
public:
    HostRun(pc::VirtualPc& pc, const showfile::ShowImage& show) : machine_(pc, show.runnableImage()) {}
    host::RunOutcome run() override { return machine_.run(); }

private:
    host::HostMachine machine_;
};

// The show file's DOS player on the x86 runner, each instruction taking its time.
class DosRun : public MachineRun::Machine {
public:
    DosRun(pc::VirtualPc& pc, const showfile::ShowImage& show, uint64_t instructionsPerSecond, bool dosBoxCycles)
        : executable_(showfile::serializeShowFile(show)),
          runner_(openClockedDosRun(pc, executable_, instructionsPerSecond, dosBoxCycles)) {}
    host::RunOutcome run() override {
        const host::RunOutcome outcome = runner_->run();
        if (!runner_->fault().empty()) throw std::runtime_error("the DOS player stopped: " + runner_->fault());
        return outcome;
    }

private:
    // The runner reads the program from here for as long as it runs.
    const std::vector<uint8_t> executable_;
    const std::unique_ptr<ClockedDosRun> runner_;
};

}  // namespace

uint64_t cpuInstructionsPerSecond(const std::string& speed) {
    const std::optional<uint64_t> perMillisecond = instructionsPerMillisecond(speed);
    if (!perMillisecond) throw CLI::ValidationError("--cpu", unknownSpeed(speed));
    return *perMillisecond * 1000;
}

pc::BeamTiming cpuBeamTiming(const std::string& speed) {
    const std::string lower = CLI::detail::to_lower(speed);
    if (lower == "dosbox" || presets().find(lower) == presets().end()) return pc::BeamTiming::DosBoxParts;
    return pc::BeamTiming::EveryLine;
}

void addCpuOption(CLI::App* command, std::string& speed) {
    command
        ->add_option("--cpu", speed,
                     "run the show as its DOS build on an x86 emulator whose instructions take time: " + presetNames() +
                         "or instructions a millisecond; host (the default): the player's work is free")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                return instructionsPerMillisecond(value) ? std::string() : unknownSpeed(value);
            },
            "SPEED"))
        ->option_text("SPEED");
}

void addAnsiSysOption(CLI::App* command, bool& ansiSys) {
    command->add_flag("--ansi-sys", ansiSys,
                      "DOS's console obeys ANSI escape sequences in what the show writes, as with ANSI.SYS and in "
                      "DOSBox (cursor moves, erasing, attributes); without, it shows them as DOS prints them");
}

pc::PcSettings machineSettings(uint64_t instructionsPerSecond) {
    return instructionsPerSecond == 0 ? host::defaultSettings() : pc::PcSettings{};
}

MachineRun::MachineRun(pc::VirtualPc& pc, const showfile::ShowImage& show, uint64_t instructionsPerSecond,
                       pc::BeamTiming timing) {
    if (instructionsPerSecond == 0) {
        machine_ = std::make_unique<HostRun>(pc, show);
        return;
    }
    // The speeds that draw in DOSBox's parts are those that name DOSBox's cycles, and they
    // count the player's instructions as DOSBox's core does too.
    machine_ = std::make_unique<DosRun>(pc, show, instructionsPerSecond, timing == pc::BeamTiming::DosBoxParts);
    pc.scanOutByBeam(timing);
}

MachineRun::~MachineRun() = default;

host::RunOutcome MachineRun::run() {
    return machine_->run();
}
