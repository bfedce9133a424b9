#pragma once
// The show in the terminal it was started from, in real time on the window's clock, with
// the terminal's keys as the PC's keyboard.
#include <atomic>

#include "frontend/status_line.h"
#include "frontend/terminal_painter.h"
#include "frontend/window_player.h"

namespace frontend {

struct TerminalOptions {
    Graphics graphics = Graphics::Auto;
    CellSampling sampling = CellSampling::Nearest;
    // The window's pacing rule, for a screen whose rate nobody knows.
    display::SyncRequest sync = display::SyncRequest::Auto;
    bool blackFrames = false;
    // A message drawn on the bottom rows while it is set; none when null.
    StatusLine* status = nullptr;
    SoundOptions sound;
};

// Runs the machine's show until it ends, Ctrl-C is typed or `interrupted` turns true. The
// terminal is given back as it was before this returns. NoWindow, with the reason in
// `problem`, when standard output is not a terminal.
PlayResult playInTerminal(pc::VirtualPc& pc, const std::function<host::RunOutcome()>& run,
                          const TerminalOptions& options, const std::atomic<bool>& interrupted);

}  // namespace frontend
