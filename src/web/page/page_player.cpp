// The player of a show page: the core on the virtual PC, compiled to WebAssembly.
//
// A page has one thread, and the core's frame loop never returns, so the run cannot wait
// for a retrace's moment as the window's show thread does. Instead the observer suspends
// the whole run once it holds the image of the last retrace that is due, and again at a
// retrace that is not yet due: Asyncify unwinds the stack into memory and control returns
// to the page, which draws the image. At its next animation frame the page asks the
// presentation schedule (the window's, display/presentation_schedule.h) which retrace this
// refresh of the screen shows and resumes the run from inside the observer up to it.
//
// The page's side of this lives in page_library.js (the two suspending imports) and
// page_ui.js (the clock, the canvas, the keys).
#include <emscripten.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "display/frame.h"
#include "display/presentation_schedule.h"
#include "frontend/key_delivery.h"
#include "machine/host/host_machine.h"
#include "pc/timing.h"
#include "web/page/page_music.h"

extern "C" {
// Suspends the run until the page resumes it.
void retraceSuspendRun();
}

namespace {

struct PendingKey {
    uint16_t key;
    frontend::KeyAction action;
};

// A key as it reached the PC: at the start of which retrace. Three words each, for the page.
struct DeliveredKey {
    uint32_t retrace;
    uint32_t key;
    uint32_t pressed;
};

class PageRun : public pc::PcObserver {
public:
    PageRun(const std::vector<uint8_t>& image, bool ansiSys) : pc_(settings(ansiSys)), machine_(pc_, image) {
        pc_.setOplRecorder(&music);
    }

    void retraceStarted(pc::VirtualPc& pc, const pc::ScanOutImage& image) override {
        while (pc.dots() > allowedDot) retraceSuspendRun();
        // Keys pressed while the run waited reach the PC at the retrace they were pressed
        // before, as the window hands its keys over.
        for (const PendingKey& pending : keys) {
            frontend::deliverKey(pc, pending.key, pending.action);
            delivered.push_back({static_cast<uint32_t>(image.retrace), pending.key,
                                 pending.action == frontend::KeyAction::Press ? 1u : 0u});
        }
        keys.clear();
        // Only the newest frame is drawn: one that the next retrace replaces before the page
        // draws again is not worth taking. The newest is handed to the page at once; the
        // frame that leads to the next retrace is computed when the page resumes the run.
        if (pc::retraceStartDot(image.retrace + 1) > allowedDot) {
            display::composeFrame(pc, image, shown);
            retraceSuspendRun();
        }
    }

    pc::VirtualPc& pc() { return pc_; }
    host::HostMachine& machine() { return machine_; }

    // The dot the schedule has reached: the run goes on up to the last retrace before it.
    uint64_t allowedDot = 0;
    std::vector<PendingKey> keys;
    std::vector<DeliveredKey> delivered;
    // The card's writes, for the page's sound.
    web::PageMusic music;
    // The frame the page draws; its pixels are 0x00RRGGBB words, which the page turns into
    // the canvas's bytes.
    display::Frame shown;
    bool finalImageTaken = false;

private:
    static pc::PcSettings settings(bool ansiSys) {
        pc::PcSettings chosen = host::defaultSettings();
        chosen.ansiSys = ansiSys;
        return chosen;
    }

    pc::VirtualPc pc_;
    host::HostMachine machine_;
    const pc::ObserverRegistration watching_ = pc_.addObserver(*this);
};

// The screen's refreshes as the page's animation frames see them, paced by the same schedule
// as the window: exact where the page measured a multiple of 70 Hz, the clock elsewhere
// (60 Hz taken until it has measured).
struct PageRefreshes {
    display::Schedule schedule{display::choosePacing(display::SyncRequest::Auto, {60}, false), {60}};
    uint64_t refresh = 0;
    int64_t lastNanoseconds = 0;
    bool counting = false;
};

// What one instance of the module plays: a page runs one show per instance, and plays
// again in a fresh instance. The functions the page calls below reach it here.
struct PagePlayer {
    // The show's load image, as the page copied it in before the run.
    std::vector<uint8_t> loadImage;
    std::unique_ptr<PageRun> run;
    PageRefreshes refreshes;
};

PagePlayer page;

int64_t periodNanoseconds(const display::Schedule& schedule) {
    return static_cast<int64_t>(1'000'000'000 * schedule.rate.denominator / schedule.rate.numerator);
}

}  // namespace

extern "C" {

// The page copies the show's load image here before it starts the run.
EMSCRIPTEN_KEEPALIVE uint8_t* retrace_image_buffer(uint32_t bytes) {
    page.loadImage.assign(bytes, 0);
    return page.loadImage.data();
}

// Starts the run; returns when it first suspends. A page runs one show per instance: to
// play again, the page makes a fresh instance of the module.
// ansiSys: the DOS console obeys ANSI escape sequences, as the page was exported.
EMSCRIPTEN_KEEPALIVE void retrace_start(int ansiSys) {
    page.run = std::make_unique<PageRun>(page.loadImage, ansiSys != 0);
    // Returns only if the PC was over before the show began; a run that ends later leaves
    // through retraceLeaveRun and never comes back here. Either way retrace_run_end tells.
    page.run->machine().run();
}

// The screen's rate as the page measured it from its animation frames, in hertz, at the given
// moment of the show's clock (milliseconds), and whether black frames are wanted between the
// retraces; returns the refreshes each retrace is shown for under exact pacing, or 0 for the
// clock's.
EMSCRIPTEN_KEEPALIVE unsigned retrace_set_refresh_rate(double hertz, double milliseconds, int blackFrames) {
    const display::RefreshRate rate{static_cast<uint64_t>(std::lround(hertz > 0 ? hertz : 0))};
    if (!rate.known()) return 0;
    const display::PacingChoice choice = display::choosePacing(display::SyncRequest::Auto, rate, blackFrames != 0);
    PageRefreshes& refreshes = page.refreshes;
    refreshes.schedule = {choice, rate, static_cast<int64_t>(milliseconds * 1e6),
                          page.run ? page.run->shown.retrace + 1 : 1};
    refreshes.refresh = 0;
    refreshes.counting = false;
    return choice.pacing == display::Pacing::Exact ? choice.refreshesPerRetrace : 0;
}

// Whether the pacing shows black frames: asked for, and the screen fast enough.
EMSCRIPTEN_KEEPALIVE int retrace_black_frames() {
    return page.refreshes.schedule.choice.blackFrames ? 1 : 0;
}

// An animation frame at the given moment of the show's clock (milliseconds): the run may go
// on to the retrace the schedule shows at this refresh. Returns 1 when the refresh is black.
EMSCRIPTEN_KEEPALIVE int retrace_animation_frame(double milliseconds) {
    PageRefreshes& refreshes = page.refreshes;
    const display::Schedule& schedule = refreshes.schedule;
    const auto now = static_cast<int64_t>(milliseconds * 1e6);
    const int64_t period = periodNanoseconds(schedule);
    if (schedule.choice.pacing == display::Pacing::Exact) {
        // The refreshes since the last frame, one when the page was away for long (its
        // clock has left that time out) or a frame came early.
        if (refreshes.counting) {
            const int64_t passed = (now - refreshes.lastNanoseconds + period / 2) / period;
            refreshes.refresh += passed < 1 ? 1 : static_cast<uint64_t>(passed);
        }
        refreshes.counting = true;
        refreshes.lastNanoseconds = now;
        const display::Presentation shown = display::presentationAt(schedule, refreshes.refresh);
        page.run->allowedDot = pc::retraceStartDot(shown.retrace);
        return shown.black ? 1 : 0;
    }
    // The refresh nearest the frame's moment, so the frames' own jitter moves no retrace.
    const display::Presentation shown =
        display::presentationAt(schedule, display::firstRefreshAtOrAfter(schedule, now - period / 2));
    page.run->allowedDot = shown.retrace == 0 ? 0 : pc::retraceStartDot(shown.retrace);
    return shown.black ? 1 : 0;
}

// The dot of the retrace the suspended run waits for.
EMSCRIPTEN_KEEPALIVE double retrace_pending_dot() {
    return static_cast<double>(page.run->pc().dots());
}

// Whether the show has a tune, so that the page asks for the gesture sound needs first.
EMSCRIPTEN_KEEPALIVE int retrace_has_music() {
    return web::hasMusic(page.loadImage) ? 1 : 0;
}

// The card's writes since the page last took them (two words each, web::TimedOplWrite),
// and the sample the run has reached, up to which no other write will come.
EMSCRIPTEN_KEEPALIVE const web::TimedOplWrite* retrace_opl_writes() {
    return page.run->music.writes.data();
}
EMSCRIPTEN_KEEPALIVE unsigned retrace_opl_write_count() {
    return static_cast<unsigned>(page.run->music.writes.size());
}
EMSCRIPTEN_KEEPALIVE void retrace_opl_writes_taken() {
    page.run->music.writes.clear();
}
EMSCRIPTEN_KEEPALIVE double retrace_music_horizon() {
    return web::musicSampleAtDot(page.run->pc().dots());
}

// key: a set-1 make code, 0xE0 or 0xE1 in the high byte for the extended keys.
EMSCRIPTEN_KEEPALIVE void retrace_key(uint32_t key, int pressed) {
    page.run->keys.push_back(
        {static_cast<uint16_t>(key), pressed ? frontend::KeyAction::Press : frontend::KeyAction::Release});
}

// Every key delivered so far, so that a run can be replayed exactly elsewhere.
EMSCRIPTEN_KEEPALIVE const DeliveredKey* retrace_delivered_keys() {
    return page.run->delivered.data();
}
EMSCRIPTEN_KEEPALIVE unsigned retrace_delivered_key_count() {
    return static_cast<unsigned>(page.run->delivered.size());
}

// Once the run is over: the screen as DOS left it, as the monitor shows it at the clock's
// dot, the cursor and blinking characters going on and off. Returns 1 when that differs in
// blink phase from the image taken before (the cursor changes every 8 retraces), so that
// the page draws only then.
EMSCRIPTEN_KEEPALIVE int retrace_take_final_image(double dot) {
    const auto clockDot = static_cast<uint64_t>(dot);
    uint64_t retrace = page.run->pc().retraces();
    if (clockDot >= pc::retraceStartDot(retrace + 1))
        retrace = (clockDot - pc::retraceStartDots) / pc::dotsPerFrame + 1;
    constexpr uint64_t cursorPhaseRetraces = 8;
    PageRun& run = *page.run;
    if (run.finalImageTaken && retrace / cursorPhaseRetraces == run.shown.retrace / cursorPhaseRetraces) return 0;
    display::composeFrameAt(run.pc(), retrace, run.shown);
    run.finalImageTaken = true;
    return 1;
}

EMSCRIPTEN_KEEPALIVE const uint32_t* retrace_pixels() {
    return page.run->shown.image.pixels.data();
}
EMSCRIPTEN_KEEPALIVE unsigned retrace_width() {
    return page.run->shown.width();
}
EMSCRIPTEN_KEEPALIVE unsigned retrace_height() {
    return page.run->shown.height();
}
EMSCRIPTEN_KEEPALIVE double retrace_shown_retrace() {
    return static_cast<double>(page.run->shown.retrace);
}
// 0 running, 1 exited through DOS, 2 stopped, 3 rebooted (pc::RunEnd).
EMSCRIPTEN_KEEPALIVE int retrace_run_end() {
    return static_cast<int>(page.run->pc().runEnd());
}
EMSCRIPTEN_KEEPALIVE int retrace_exit_code() {
    return page.run->pc().exitCode();
}

}  // extern "C"
