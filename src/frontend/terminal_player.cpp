#include "frontend/terminal_player.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "frontend/show_thread.h"
#include "frontend/terminal_keys.h"

namespace frontend {

namespace {

using Clock = LiveRun::Clock;

// Long enough for a terminal across the world to answer, short enough not to be noticed.
constexpr std::chrono::milliseconds queryTimeout{300};
// How often the loop looks at `interrupted` when nothing else happens.
constexpr std::chrono::milliseconds idleWake{100};

// The show's thread says a frame waits by writing a byte here; the terminal's thread sleeps
// in poll on it together with the keys and the resizes.
class WakePipe {
public:
    WakePipe() {
        if (pipe2(ends_, O_NONBLOCK | O_CLOEXEC) != 0)
            throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    }
    ~WakePipe() {
        close(ends_[0]);
        close(ends_[1]);
    }
    void wake() const {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = write(ends_[1], &byte, 1);
    }
    void drain() const {
        char buffer[64];
        while (read(ends_[0], buffer, sizeof buffer) > 0) {
        }
    }
    int descriptor() const { return ends_[0]; }

private:
    int ends_[2] = {-1, -1};
};

int pollTimeout(const TerminalKeyReader& keys) {
    auto timeout = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds(idleWake));
    if (const auto deadline = keys.deadline()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
        timeout = std::clamp(left, std::chrono::milliseconds(0), timeout);
    }
    return static_cast<int>(timeout.count());
}

// A terminal shows a frame once it has taken its bytes, at no rate of its own: the pacing
// of a screen of unknown rate, each retrace painted as it comes when the last paint is done.
void warnOfPacing(const TerminalOptions& options) {
    const display::PacingChoice pacing =
        display::choosePacing(options.sync, display::RefreshRate{}, options.blackFrames);
    if (pacing.pacing == display::Pacing::Display)
        std::fprintf(stderr, "retrace: a terminal has no refresh to lock the show to; it plays by the PC's clock\n");
    if (pacing.blackFramesRefused)
        std::fprintf(stderr, "retrace: --bfi needs a screen of 140 Hz or faster, not a terminal: no black frames\n");
}

// Marks the status line as drawn by the player for as long as the play lasts.
class StatusDrawing {
public:
    explicit StatusDrawing(StatusLine* status) : status_(status) {
        if (status_) status_->drawn = true;
    }
    ~StatusDrawing() {
        if (status_) status_->drawn = false;
    }
    StatusDrawing(const StatusDrawing&) = delete;
    StatusDrawing& operator=(const StatusDrawing&) = delete;

private:
    StatusLine* status_;
};

}  // namespace

PlayResult playInTerminal(pc::VirtualPc& pc, const std::function<host::RunOutcome()>& run,
                          const TerminalOptions& options, const std::atomic<bool>& interrupted) {
    PlayResult result;
    warnOfPacing(options);
    std::unique_ptr<TerminalSession> session = TerminalSession::open(result.problem);
    if (!session) {
        result.end = PlayEnd::NoWindow;
        return result;
    }
    const TerminalAbilities abilities = session->queryAbilities(queryTimeout);
    const std::unique_ptr<TerminalPainter> painter =
        makePainter(chooseGraphics(options.graphics, abilities), options.sampling);
    session->start(abilities.kittyKeyboard);
    TerminalSize size = session->size();

    const WakePipe wakePipe;
    LiveRun live(Sync::Clock, [&wakePipe] { wakePipe.wake(); });
    const pc::ObserverRegistration watching = pc.addObserver(live);
    ShowThread show(run, live, [&wakePipe] { wakePipe.wake(); });

    TerminalKeyReader keys;
    display::Frame frame;
    std::string out;
    bool repaint = false;
    // The status message as last drawn, and the rows it took.
    uint64_t statusVersion = 0;
    std::string statusText;
    unsigned statusLines = 0;
    const StatusDrawing drawing(options.status);
    while (!show.finished() && result.end == PlayEnd::RunOver) {
        pollfd ready[] = {{session->inputDescriptor(), POLLIN, 0},
                          {wakePipe.descriptor(), POLLIN, 0},
                          {session->resizeDescriptor(), POLLIN, 0}};
        poll(ready, std::size(ready), pollTimeout(keys));
        KeyInput input;
        if (ready[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[256];
            const ssize_t n = read(session->inputDescriptor(), buffer, sizeof buffer);
            // The terminal hung up: nobody is left to watch.
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) input.interrupt = true;
            if (n > 0) keys.read(std::string_view(buffer, static_cast<size_t>(n)), Clock::now(), input);
        }
        keys.expire(Clock::now(), input);
        for (const TerminalKey& key : input.keys) live.queueKey(key.key, key.action);
        if (input.interrupt || interrupted) result.end = PlayEnd::Interrupted;
        if (show.finished() || result.end != PlayEnd::RunOver) break;
        if (ready[2].revents & POLLIN) {
            session->drainResizes();
            size = session->size();
            painter->forget();
            repaint = true;
        }
        if (ready[1].revents & POLLIN) wakePipe.drain();
        bool statusTakenBack = false;
        if (options.status) {
            auto [version, text] = options.status->get();
            if (version != statusVersion) {
                statusVersion = version;
                statusTakenBack = text.empty() && statusLines > 0;
                statusText = std::move(text);
                repaint = true;
            }
        }
        const bool fresh = live.takeFrame(frame);
        if ((!fresh && !repaint) || frame.width() == 0) continue;
        repaint = false;
        out.clear();
        if (statusTakenBack) {
            // The rows are cleared and the whole picture painted again over them.
            out += statusRows({}, size.columns, size.rows, statusLines, statusLines);
            painter->forget();
        }
        painter->paint(frame, size, out);
        if (!statusText.empty()) out += statusRows(statusText, size.columns, size.rows, 0, statusLines);
        // One write a frame: while the terminal takes it, the show runs on and only its
        // newest frame waits.
        if (!out.empty() && !session->write(out)) result.end = PlayEnd::Interrupted;
    }
    endPlay(show, result);
    return result;
}

}  // namespace frontend
