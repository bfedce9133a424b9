#pragma once
// What each module of the program (common/loadable_module.h) hands the program: a table of
// the functions it holds, under an unmangled name. The program's own definitions of those
// functions (loaded_modules.cpp) load the module on first use and call through the table.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "frontend/sound_output.h"
#include "frontend/window_player.h"
#include "render/flac_writer.h"
#include "render/video_writer.h"
#include "render/webp_writer.h"

// retrace-video.so: FFmpeg's and libwebp's writers.
struct VideoModule {
    decltype(&render::openVideoWriter) openVideoWriter;
    decltype(&render::openWebpWriter) openWebpWriter;
    decltype(&render::openFlacWriter) openFlacWriter;
};

// retrace-window.so: the SDL window, and SDL's sound for the window and the terminal.
struct WindowModule {
    decltype(&frontend::playInWindow) playInWindow;
    decltype(&frontend::startPlayerSound) startPlayerSound;
};

// A show file run on the x86 runner with its instructions taking time (--cpu).
class ClockedDosRun {
public:
    virtual ~ClockedDosRun() = default;
    virtual host::RunOutcome run() = 0;
    // Why the program stopped early, or empty.
    virtual const std::string& fault() const = 0;
};

// Loads retrace-runner.so and runs the show file there (loaded_modules.cpp); with
// `dosBoxCycles` the instructions are counted as DOSBox's cycles
// (runner::DosRunner::InstructionClock).
std::unique_ptr<ClockedDosRun> openClockedDosRun(pc::VirtualPc& pc, std::span<const uint8_t> executable,
                                                 uint64_t instructionsPerSecond, bool dosBoxCycles);

// retrace-runner.so: the x86 runner.
struct RunnerModule {
    bool (*available)();
    std::unique_ptr<ClockedDosRun> (*open)(pc::VirtualPc& pc, std::span<const uint8_t> executable,
                                           uint64_t instructionsPerSecond, bool dosBoxCycles);
};
