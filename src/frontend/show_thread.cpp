#include "frontend/show_thread.h"

namespace frontend {

ShowThread::ShowThread(std::function<host::RunOutcome()> run, LiveRun& live, std::function<void()> ended)
    : live_(live) {
    live_.begin(LiveRun::Clock::now());
    thread_ = std::thread([this, run = std::move(run), ended = std::move(ended)] {
        try {
            outcome_ = run();
        } catch (...) {
            failure_ = std::current_exception();
        }
        finished_ = true;
        ended();
    });
}

ShowThread::~ShowThread() {
    if (!thread_.joinable()) return;
    live_.stop();
    thread_.join();
}

host::RunOutcome ShowThread::finish() {
    live_.stop();
    if (thread_.joinable()) thread_.join();
    if (failure_) std::rethrow_exception(failure_);
    return outcome_;
}

void endPlay(ShowThread& show, PlayResult& result) {
    result.outcome = show.finish();
    if (show.finished() && result.outcome.end != pc::RunEnd::Stopped) result.end = PlayEnd::RunOver;
}

}  // namespace frontend
