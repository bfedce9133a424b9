#pragma once
// The show on a thread of its own, paced by a LiveRun, while the front end's thread shows
// its frames.
#include <atomic>
#include <exception>
#include <functional>
#include <thread>

#include "frontend/live_run.h"
#include "frontend/play_result.h"
#include "machine/host/host_machine.h"

namespace frontend {

class ShowThread {
public:
    // Starts the run's clock and the show, `run` on a thread of its own; `ended` is called on the show's thread when
    // the run is over.
    ShowThread(std::function<host::RunOutcome()> run, LiveRun& live, std::function<void()> ended);
    // Stops the show if it still runs.
    ~ShowThread();
    ShowThread(const ShowThread&) = delete;
    ShowThread& operator=(const ShowThread&) = delete;

    bool finished() const { return finished_; }
    // Stops the show, waits for its thread and gives what the run came to, or throws what
    // the show threw.
    host::RunOutcome finish();

private:
    LiveRun& live_;
    std::atomic<bool> finished_ = false;
    std::exception_ptr failure_;
    host::RunOutcome outcome_;
    std::thread thread_;
};

// Ends a play whose front end's loop has stopped for `result.end`: stops the show and takes
// what it came to. A show that ran to its own end meanwhile counts as over, whatever
// stopped the loop.
void endPlay(ShowThread& show, PlayResult& result);

}  // namespace frontend
