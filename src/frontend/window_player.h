#pragma once
// The show in an SDL window, in real time, with the host's keyboard as the PC's.
#include <atomic>
#include <functional>
#include <string>

#include "display/look.h"
#include "display/presentation_schedule.h"
#include "display/frame_geometry.h"
#include "frontend/live_run.h"
#include "frontend/play_result.h"
#include "machine/host/host_machine.h"

namespace frontend {

// Sharp-bilinear: the image is scaled up by whole numbers with nearest neighbours, then
// shrunk to the frame with linear filtering, so pixels stay sharp and equally wide.
enum class Filter { Nearest, SharpBilinear };

struct PlayerOptions {
    // The window opens with a frame of scale x 200 lines.
    unsigned scale = 3;
    bool fullscreen = false;
    display::Aspect aspect = display::Aspect::Monitor;
    display::Scaling scaling = display::Scaling::IntegerLines;
    Filter filter = Filter::Nearest;
    // Crt: the VGA monitor's scan lines, composited by the renderer at the frame's size.
    display::Look look = display::Look::Sharp;
    // Auto: exact pacing on a screen of 70 Hz or a whole multiple, the clock on any other.
    display::SyncRequest sync = display::SyncRequest::Auto;
    // Black-frame insertion on a screen of 140 Hz or faster.
    bool blackFrames = false;
    // With fullscreen: switches the display to a mode of this rate, or the nearest faster one,
    // for the run (0: the desktop's mode).
    int modeHertz = 0;
    bool overlay = false;
    std::string title = "retrace";
};

// Runs the machine's show until it ends, the window is closed or `interrupted` turns true.
// Alt+Enter and F11 switch to and from desktop fullscreen and never reach the show.
// `run` runs the show on `pc` (on the show's own thread) and returns how it ended.
PlayResult playInWindow(pc::VirtualPc& pc, const std::function<host::RunOutcome()>& run, const PlayerOptions& options,
                        const std::atomic<bool>& interrupted);

}  // namespace frontend
