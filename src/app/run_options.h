#pragma once
// What every command that runs a show headless takes: the show, the keys pressed during
// the run and the overrides of the show's fields, and the run itself on a fresh PC.
#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/key_names.h"
#include "display/frame_geometry.h"
#include "machine/host/host_machine.h"
#include "render/crt_look.h"
#include "showfile/show_file.h"

struct RunOptions {
    std::string show;
    std::vector<std::string> presses;
    // Overrides of the show's transition fields for this run; unset ones keep the show's.
    std::optional<unsigned> preEffect, openEffect, closeEffect;
    std::optional<unsigned> slideInStep, slideOutStep;
    // The BIOS's cost per DAC entry of a block load or read, when given (--dac-block-cost);
    // otherwise the machine's own (machineSettings in show_run.h).
    std::optional<uint32_t> dacBlockNanosecondsPerEntry;
    // The processor the show runs on: none (the host machine, where the player's work takes
    // no time) or a SPEED for the DOS build on the x86 runner (show_run.h).
    std::string cpu;
    // DOS's console obeys ANSI escape sequences (--ansi-sys).
    bool ansiSys = false;
};

// The show argument; it comes first, as every command names its show first.
void addShowArgument(CLI::App* command, RunOptions& options);
// --press, the effect overrides, --dac-block-cost, --cpu and --ansi-sys.
void addRunOptions(CLI::App* command, RunOptions& options);
// --look sharp|crt, for the pictures a command writes; `where` says which take the CRT look.
void addLookOption(CLI::App* command, render::Look& look, const std::string& where);
// --aspect 4:3|square, for the window and the terminal as for the files a command writes.
void addAspectOption(CLI::App* command, display::Aspect& aspect, const std::string& help);

// A show loaded with the options applied, on a PC of its own. Everything a user gave is
// read and checked on construction, before a command writes anything.
class ShowRun {
public:
    explicit ShowRun(const RunOptions& options);

    pc::VirtualPc& pc() { return *pc_; }
    // Runs the show to its end, or until the observer stops the PC. The observer calls
    // keys().atRetrace at each retrace, after it has looked at the image.
    host::RunOutcome run(pc::PcObserver& observer);
    KeyScript& keys() { return keys_; }
    // The show as it runs, the overrides applied.
    const showfile::ShowImage& show() const { return show_; }

private:
    showfile::ShowImage show_;
    KeyScript keys_;
    std::unique_ptr<pc::VirtualPc> pc_;
    uint64_t instructionsPerSecond_ = 0;
    pc::BeamTiming beamTiming_ = pc::BeamTiming::EveryLine;
};

// What the keys left behind: the keystrokes still in the BIOS buffer, the shift and lock
// state, the lights and what the BIOS did besides, on standard error.
void reportKeyboard(const pc::VirtualPc& pc);
// How the run ended, on standard error where it is news, and the command's exit code.
int runEndExitCode(const host::RunOutcome& outcome);
