#pragma once
// How a live play ended, for the window and the terminal alike.
#include <string>

#include "machine/host/host_machine.h"

namespace frontend {

enum class PlayEnd { RunOver, WindowClosed, Interrupted, NoWindow };

struct PlayResult {
    PlayEnd end = PlayEnd::RunOver;
    host::RunOutcome outcome;
    // Why no window could be opened, in SDL's words.
    std::string problem;
};

}  // namespace frontend
