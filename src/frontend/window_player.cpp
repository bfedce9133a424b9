#include "frontend/window_player.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <thread>
#include <utility>

#include "frontend/scan_codes.h"
#include "frontend/show_clock.h"
#include "frontend/show_thread.h"
#include "frontend/window_screen.h"

namespace frontend {

namespace {

using Clock = LiveRun::Clock;

// SDL's video for the player's window, shut down when this goes.
class SdlVideo {
public:
    SdlVideo() = default;
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;
    ~SdlVideo() {
        if (started_) SDL_Quit();
    }

    // Starts SDL's video on a display a person can see; empty when it did, otherwise why not.
    std::string start() {
        // The player handles Ctrl-C itself, to end the run cleanly and say so.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
        // With neither an X nor a Wayland display named, only the console's own display is
        // left to try; SDL would otherwise settle for drawing off screen, where nobody looks.
        const bool driverChosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
        if (!driverChosen && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "kmsdrm");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return std::string("no display: ") + SDL_GetError();
        started_ = true;
        const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        if (!driverChosen && (driver == "offscreen" || driver == "dummy"))
            return "no display: SDL has only its " + driver + " driver";
        return {};
    }

private:
    bool started_ = false;
};

// Keys the host keeps for itself; their release is kept back too.
bool isHostKey(const SDL_KeyboardEvent& key) {
    const SDL_Scancode code = key.keysym.scancode;
    return code == SDL_SCANCODE_F11 ||
           ((code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) && (key.keysym.mod & KMOD_ALT));
}

// The window's events: closing it, the host's own keys, and every other key for the show.
class WindowEvents {
public:
    WindowEvents(WindowScreen& screen, LiveRun& live) : screen_(screen), live_(live) {}

    bool closed() const { return closed_; }
    // Whether the window was shown, uncovered or resized since the last call.
    bool takeRedraw() { return std::exchange(redraw_, false); }

    void handle(const SDL_Event& event) {
        switch (event.type) {
            case SDL_QUIT:
                closed_ = true;
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
                redraw_ = true;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                handleKey(event.key, event.type == SDL_KEYDOWN);
                break;
            default:
                break;
        }
    }

    // Waits for what the window is to do next and handles every event that came meanwhile.
    // With the display's sync, one more retrace is granted and its frame waited for briefly
    // (the present waits for the monitor); otherwise the wait ends at an event, the show's
    // wake-up among them, or after 100 ms.
    void await(Sync sync) {
        SDL_Event event;
        if (sync == Sync::Display) {
            live_.grantRetrace();
            live_.waitForFrame(live_.grantedRetraces(), std::chrono::milliseconds(8));
            while (SDL_PollEvent(&event)) handle(event);
        } else if (SDL_WaitEventTimeout(&event, 100)) {
            handle(event);
            while (SDL_PollEvent(&event)) handle(event);
        }
    }

private:
    void handleKey(const SDL_KeyboardEvent& key, bool down) {
        const SDL_Scancode code = key.keysym.scancode;
        if (down && isHostKey(key)) {
            if (!key.repeat) screen_.toggleFullscreen();
            hostKeysDown_.insert(code);
            return;
        }
        if (!down && hostKeysDown_.erase(code)) return;
        if (const auto setOne = setOneKey(code)) live_.queueKey(*setOne, down ? KeyAction::Press : KeyAction::Release);
    }

    WindowScreen& screen_;
    LiveRun& live_;
    std::set<SDL_Scancode> hostKeysDown_;
    bool closed_ = false;
    bool redraw_ = true;
};

// Counts the presents of each second, for the overlay, and with the display's sync keeps
// the display's rate where vsync does not hold the present back.
class PresentPacer {
public:
    PresentPacer(Sync sync, std::chrono::nanoseconds refreshPeriod) : sync_(sync), refreshPeriod_(refreshPeriod) {}

    unsigned presentsPerSecond() const { return perSecond_; }

    // After each present.
    void presented() {
        ++presents_;
        const Clock::time_point now = Clock::now();
        if (now - countStart_ >= std::chrono::seconds(1)) {
            perSecond_ = presents_;
            presents_ = 0;
            countStart_ = now;
        }
        if (sync_ == Sync::Display) {
            if (now - lastPresent_ < refreshPeriod_ / 2) std::this_thread::sleep_until(lastPresent_ + refreshPeriod_);
            lastPresent_ = Clock::now();
        }
    }

private:
    const Sync sync_;
    const std::chrono::nanoseconds refreshPeriod_;
    unsigned presents_ = 0;
    unsigned perSecond_ = 0;
    Clock::time_point countStart_ = Clock::now();
    Clock::time_point lastPresent_ = Clock::now();
};

std::string describeTiming(const LiveFrame& frame, unsigned presentsPerSecond) {
    char text[overlayColumns + 1];
    const double seconds = retraceDueNanoseconds(frame.retrace) / 1e9;
    std::snprintf(text, sizeof text, "retrace %llu  %.2f s  late %.1f ms  %u/s",
                  static_cast<unsigned long long>(frame.retrace), seconds,
                  std::chrono::duration<double, std::milli>(frame.lateness).count(), presentsPerSecond);
    return text;
}

// Shows the show's frames as they come until the show ends, the window is closed or
// `interrupted` turns true, and says which.
PlayEnd showFrames(WindowScreen& screen, LiveRun& live, const ShowThread& show, const PlayerOptions& options,
                   const std::atomic<bool>& interrupted) {
    WindowEvents events(screen, live);
    PresentPacer pacer(options.sync, screen.refreshPeriod());
    LiveFrame frame;
    while (!show.finished()) {
        events.await(options.sync);
        if (interrupted) return PlayEnd::Interrupted;
        if (events.closed()) return PlayEnd::WindowClosed;
        if (show.finished()) break;
        const bool fresh = live.takeFrame(frame);
        if (!fresh && options.sync == Sync::Clock) continue;
        const bool changed = fresh && screen.upload(frame);
        const bool redraw = events.takeRedraw();
        if (redraw) screen.invalidate();
        // A present of the same picture shows nothing new; with the display's sync the
        // presents pace the show, so each one stays.
        if (!changed && !redraw && !options.overlay && options.sync == Sync::Clock) continue;
        screen.draw(options.overlay ? describeTiming(frame, pacer.presentsPerSecond()) : std::string());
        pacer.presented();
    }
    return PlayEnd::RunOver;
}

}  // namespace

PlayResult playInWindow(pc::VirtualPc& pc, const std::function<host::RunOutcome()>& run, const PlayerOptions& options,
                        const std::atomic<bool>& interrupted) {
    PlayResult result;
    SdlVideo video;
    result.problem = video.start();
    if (!result.problem.empty()) {
        result.end = PlayEnd::NoWindow;
        return result;
    }
    const std::unique_ptr<WindowScreen> screen = openScreen(options, result.problem);
    if (!screen) {
        result.end = PlayEnd::NoWindow;
        return result;
    }

    const Uint32 wakeEvent = SDL_RegisterEvents(1);
    const auto wake = [wakeEvent] {
        SDL_Event event{};
        event.type = wakeEvent;
        SDL_PushEvent(&event);
    };
    LiveRun live(options.sync, wake);
    pc.addObserver(&live);
    ShowThread show(run, live, wake);

    result.end = showFrames(*screen, live, show, options, interrupted);
    result.outcome = show.finish();
    if (show.finished() && result.outcome.end != pc::RunEnd::Stopped) result.end = PlayEnd::RunOver;
    return result;
}

}  // namespace frontend
