#pragma once
// How render and play run a show: on the host machine, where the player's own work takes no
// time, or with `--cpu SPEED` as the DOS build on the x86 runner, where every instruction
// it executes takes its share of a second, so that a frame that outlasts its retrace misses
// it and the previous image stays, as on a PC of that speed.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machine/host/host_machine.h"
#include "pc/virtual_pc.h"
#include "showfile/show_file.h"

// The instructions a second that SPEED names: "dosbox" (3000 a millisecond, as DOSBox gives a
// real-mode program by default), a preset processor ("386sx-16", ...) or a number of
// instructions a millisecond; 0 for "host". Throws CLI::ValidationError for anything else.
uint64_t cpuInstructionsPerSecond(const std::string& speed);
// When the PC takes a frame's scan lines under --cpu SPEED: "dosbox" and numbers of
// instructions, which are DOSBox's cycles, draw as DOSBox does, in four parts a frame, and
// count the player's instructions as DOSBox counts its cycles; the processor presets scan
// as a VGA's beam does and count every instruction executed.
pc::BeamTiming cpuBeamTiming(const std::string& speed);
// Adds `--cpu SPEED` to a command.
void addCpuOption(CLI::App* command, std::string& speed);
// Adds `--ansi-sys` to a command.
void addAnsiSysOption(CLI::App* command, bool& ansiSys);

// The PC a run at `instructionsPerSecond` starts on: on the host machine (0) its defaults
// (host::defaultSettings), where a fade's block load carries the step's whole time; under
// --cpu the PC's own, where the BIOS costs what DOSBox's does and the player's pass over
// the palette takes the time of its instructions.
pc::PcSettings machineSettings(uint64_t instructionsPerSecond);

class MachineRun {
public:
    // Loads the show into the PC: the host machine for 0 instructions a second, else the
    // show file on the x86 runner at that pace; a `timing` of DOSBox's parts counts the
    // instructions as DOSBox's cycles too (cpuBeamTiming).
    MachineRun(pc::VirtualPc& pc, const showfile::ShowImage& show, uint64_t instructionsPerSecond,
               pc::BeamTiming timing = pc::BeamTiming::EveryLine);
    ~MachineRun();
    // Runs to the end; a fault of the DOS player on the runner is thrown as a runtime_error.
    host::RunOutcome run();

    // The machine the show runs on, whichever it is.
    class Machine;

private:
    std::unique_ptr<Machine> machine_;
};
