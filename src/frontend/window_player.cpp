#include "frontend/window_player.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "display/refresh_tracker.h"
#include "display/screen_mode_choice.h"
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

    // Handles every event that came since the last call.
    void poll() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) handle(event);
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

constexpr int64_t nanosecondsPerSecond = 1'000'000'000;

int64_t nanosecondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
}

// Switches the fullscreen window's display to a mode of the wanted rate (or the nearest
// faster one) for the run, and back to the desktop's mode at the end.
class ModeSwitch {
public:
    ModeSwitch(SDL_Window* window, int hertz) : window_(window) {
        const int screen = SDL_GetWindowDisplayIndex(window);
        SDL_DisplayMode desktop{};
        if (screen < 0 || SDL_GetDesktopDisplayMode(screen, &desktop) != 0) {
            std::fprintf(stderr, "retrace: cannot read the display's modes (%s); playing at the desktop's mode\n",
                         SDL_GetError());
            return;
        }
        std::vector<SDL_DisplayMode> listed;
        std::vector<display::ScreenMode> modes;
        for (int i = 0; i < SDL_GetNumDisplayModes(screen); ++i) {
            SDL_DisplayMode mode{};
            if (SDL_GetDisplayMode(screen, i, &mode) != 0) continue;
            listed.push_back(mode);
            modes.push_back({mode.w, mode.h, mode.refresh_rate});
        }
        const auto chosen = display::chooseScreenMode(modes, {desktop.w, desktop.h, desktop.refresh_rate}, hertz);
        if (!chosen) {
            std::fprintf(stderr,
                         "retrace: the display lists no mode of %d Hz or faster; playing in the desktop's mode\n",
                         hertz);
            return;
        }
        const SDL_DisplayMode& mode = listed[*chosen];
        if (SDL_SetWindowDisplayMode(window, &mode) != 0 ||
            SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) != 0) {
            std::fprintf(stderr,
                         "retrace: cannot switch the display to %d x %d at %d Hz (%s); playing at the desktop's mode\n",
                         mode.w, mode.h, mode.refresh_rate, SDL_GetError());
            return;
        }
        switched_ = true;
    }
    ModeSwitch(const ModeSwitch&) = delete;
    ModeSwitch& operator=(const ModeSwitch&) = delete;
    // Leaving exclusive fullscreen gives the display its desktop mode back.
    ~ModeSwitch() {
        if (switched_) SDL_SetWindowFullscreen(window_, 0);
    }

private:
    SDL_Window* window_;
    bool switched_ = false;
};

std::string describePacing(const display::PacingChoice& choice) {
    switch (choice.pacing) {
        case display::Pacing::Exact:
            return "exact x" + std::to_string(choice.refreshesPerRetrace) + (choice.blackFrames ? " bfi" : "");
        case display::Pacing::VariableRefresh:
            return "variable refresh";
        case display::Pacing::Clock:
            return choice.blackFrames ? "clock bfi" : "clock";
        case display::Pacing::Display:
            return "display";
    }
    return "";
}

// The overlay's two lines: the retrace on screen and its timing; the pacing, the screen's
// rate as SDL reports it and as measured, and the drops and holds so far.
std::string describeTiming(const display::Frame& frame, std::chrono::nanoseconds lateness, unsigned presentsPerSecond,
                           const display::Schedule& schedule, int reportedHertz, double measuredHertz,
                           const display::FrameTally& tally) {
    char text[2 * overlayColumns + 2];
    const double seconds = retraceDueNanoseconds(frame.retrace) / 1e9;
    char reported[16];
    char measured[24] = "";
    std::snprintf(reported, sizeof reported, reportedHertz > 0 ? "%d Hz" : "? Hz", reportedHertz);
    if (measuredHertz > 0) std::snprintf(measured, sizeof measured, " (%.2f)", measuredHertz);
    std::snprintf(text, sizeof text, "retrace %llu  %.2f s  late %.1f ms  %u/s\n%s  %s%s  dropped %llu doubled %llu",
                  static_cast<unsigned long long>(frame.retrace), seconds,
                  std::chrono::duration<double, std::milli>(lateness).count(), presentsPerSecond,
                  describePacing(schedule.choice).c_str(), reported, measured,
                  static_cast<unsigned long long>(tally.dropped()), static_cast<unsigned long long>(tally.doubled()));
    return text;
}

// Why --bfi was refused, for the message.
std::string whyNoBlackFrames(const display::Schedule& schedule, int reportedHertz) {
    switch (schedule.choice.pacing) {
        case display::Pacing::Display:
            return "--bfi leaves no refresh for black under --sync display";
        case display::Pacing::VariableRefresh:
            return "--bfi has no refreshes of the screen's own to make black under variable refresh";
        case display::Pacing::Exact:
        case display::Pacing::Clock:
            break;
    }
    if (reportedHertz <= 0)
        return "--bfi needs a screen of 140 Hz or faster, and SDL does not say how fast this one is";
    return "--bfi needs a screen of 140 Hz or faster (over 140.17 Hz on the clock); this one runs at " +
           std::to_string(reportedHertz) + " Hz";
}

bool locksToTheScreen(const display::Schedule& schedule) {
    return schedule.choice.pacing == display::Pacing::Exact || schedule.choice.pacing == display::Pacing::Display;
}

// The schedule for a screen of the rate SDL reports (0: unknown, taken for 60 Hz until vsync
// shows otherwise), going on from the given retrace where the screen sets the pace.
display::Schedule scheduleFor(const PlayerOptions& options, int reportedHertz, int64_t phase, uint64_t firstRetrace) {
    const display::RefreshRate rate{static_cast<uint64_t>(std::max(reportedHertz, 0))};
    display::Schedule schedule{display::choosePacing(options.sync, rate, options.blackFrames), rate, phase,
                               firstRetrace};
    if (!rate.known()) schedule.rate = display::RefreshRate{60};
    return schedule;
}

// Shows the show's frames by the schedule until the show ends, the window is closed or
// `interrupted` turns true, and says which. Each pass of the loop is one refresh of the
// screen: the retrace the schedule names for it is waited for (granted first, when the
// screen's refreshes are the show's clock), then presented at the refresh's moment, or left
// on screen when the refresh shows what is there already.
PlayEnd showFrames(WindowScreen& screen, LiveRun& live, const ShowThread& show, const PlayerOptions& options,
                   display::Schedule schedule, int reportedHertz, const std::atomic<bool>& interrupted) {
    WindowEvents events(screen, live);
    std::optional<display::RefreshTracker> tracker(schedule);
    display::FrameTally tally(schedule);
    const auto now = [&live] { return nanosecondsBetween(live.clockStart(), Clock::now()); };
    int64_t rateCheckedAt = 0;
    const auto retracePeriod = static_cast<int64_t>(retraceDueNanoseconds(2) - retraceDueNanoseconds(1));
    display::Frame frame;
    bool drawn = false;
    bool pictureChanged = false;
    bool blackOnScreen = false;
    uint64_t retraceOnScreen = 0;
    unsigned presents = 0;
    unsigned presentsPerSecond = 0;
    int64_t countStart = 0;
    while (!show.finished()) {
        events.poll();
        if (interrupted) return PlayEnd::Interrupted;
        if (events.closed()) return PlayEnd::WindowClosed;
        // A window moved to another screen, or a mode switched, may find another rate.
        if (now() - rateCheckedAt >= nanosecondsPerSecond) {
            rateCheckedAt = now();
            if (const int hertz = screen.refreshHertz(); hertz != reportedHertz) {
                reportedHertz = hertz;
                schedule = scheduleFor(options, hertz, now(), retraceOnScreen + 1);
                live.setSync(locksToTheScreen(schedule) ? Sync::Display : Sync::Clock);
                tracker.emplace(schedule);
                tally.follow(schedule);
            }
        }
        const bool locked = locksToTheScreen(schedule);
        const bool variable = schedule.choice.pacing == display::Pacing::VariableRefresh;
        const int64_t period = tracker->period();
        const uint64_t refresh = tracker->nextRefresh(now());
        const display::Presentation wanted = display::presentationAt(schedule, refresh);
        if (locked) live.grantRetracesTo(wanted.retrace);
        // On the clock the retrace is due by the present's moment; locked to the screen it
        // comes as soon as the show has computed it; under variable refresh, at its moment.
        if (wanted.retrace > frame.retrace) {
            const int64_t deadline = wanted.nanoseconds + (variable ? retracePeriod : period / 4);
            live.waitForFrame(wanted.retrace, std::chrono::nanoseconds(std::max<int64_t>(deadline - now(), 0)));
        }
        if (show.finished()) break;
        if (!variable && wanted.nanoseconds > now())
            std::this_thread::sleep_until(live.clockStart() + std::chrono::nanoseconds(wanted.nanoseconds));
        if (live.takeFrame(frame) && screen.upload(frame)) pictureChanged = true;
        const bool redraw = events.takeRedraw();
        if (redraw) screen.invalidate();
        const bool black = wanted.black;
        // On the clock a present of the same picture shows nothing new, so the retrace counts
        // as shown; locked to the screen the presents pace the show, so each one stays.
        if (!black && !blackOnScreen && !pictureChanged && !locked && drawn) retraceOnScreen = frame.retrace;
        if (!drawn || redraw || options.overlay || black != blackOnScreen || (!black && frame.retrace != retraceOnScreen)) {
            const std::string overlay = options.overlay
                                            ? describeTiming(frame, live.takenLateness(), presentsPerSecond, schedule,
                                                             reportedHertz, tracker->measuredHertz(), tally)
                                            : std::string();
            const int64_t called = now();
            if (black) {
                screen.drawBlack(overlay);
            } else {
                screen.draw(overlay);
                retraceOnScreen = frame.retrace;
                pictureChanged = false;
            }
            const int64_t returned = now();
            tracker->presented(refresh, called, returned);
            drawn = true;
            blackOnScreen = black;
            ++presents;
            if (returned - countStart >= nanosecondsPerSecond) {
                presentsPerSecond = presents;
                presents = 0;
                countStart = returned;
            }
        }
        tally.shown(refresh, blackOnScreen ? 0 : retraceOnScreen, blackOnScreen);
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
    std::optional<ModeSwitch> modeSwitch;
    if (options.modeHertz > 0 && options.fullscreen) modeSwitch.emplace(screen->window(), options.modeHertz);
    const int reportedHertz = screen->refreshHertz();
    const display::Schedule schedule = scheduleFor(options, reportedHertz, 0, 1);
    if (schedule.choice.blackFramesRefused)
        std::fprintf(stderr, "retrace: %s: no black frames\n", whyNoBlackFrames(schedule, reportedHertz).c_str());
    LiveRun live(locksToTheScreen(schedule) ? Sync::Display : Sync::Clock, wake);
    const pc::ObserverRegistration watching = pc.addObserver(live);
    ShowThread show(run, live, wake);

    result.end = showFrames(*screen, live, show, options, schedule, reportedHertz, interrupted);
    endPlay(show, result);
    return result;
}

}  // namespace frontend
