// The player of a show page: the core on the virtual PC, compiled to WebAssembly.
//
// A page has one thread, and the core's frame loop never returns, so the run cannot wait
// for a retrace's moment as the window's show thread does. Instead the observer suspends
// the whole run once it holds the image of the last retrace that is due, and again at a
// retrace that is not yet due: Asyncify unwinds the stack into memory and control returns
// to the page, which draws the image. At its next animation frame the page raises the dot
// the clock has reached and resumes the run from inside the observer.
//
// The page's side of this lives in page_library.js (the two suspending imports) and
// page_ui.js (the clock, the canvas, the keys).
#include <emscripten.h>

#include <cstdint>
#include <vector>

#include "frontend/key_delivery.h"
#include "machine/host/host_machine.h"
#include "pc/timing.h"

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

// The dot the page's clock has reached: the run goes on up to the last retrace before it.
uint64_t allowedDot = 0;

class PageRun : public pc::PcObserver {
public:
    PageRun(const std::vector<uint8_t>& image, bool ansiSys) : pc_(settings(ansiSys)), machine_(pc_, image) {
        pc_.addObserver(this);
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
        // Only the newest image is drawn: one that the next retrace replaces before the page
        // draws again is not worth converting. The newest is handed to the page at once; the
        // frame that leads to the next retrace is computed when the page resumes the run.
        if (pc::retraceStartDot(image.retrace + 1) > allowedDot) {
            takeImage(image);
            retraceSuspendRun();
        }
    }

    void takeImage(const pc::ScanOutImage& image) {
        width = image.width;
        height = image.height;
        shownRetrace = image.retrace;
        rgba.resize(image.pixels.size());
        // 0x00RRGGBB to the bytes R, G, B, 255 that a canvas's image data holds.
        for (size_t i = 0; i < image.pixels.size(); ++i) {
            const uint32_t pixel = image.pixels[i];
            rgba[i] = 0xFF000000u | (pixel & 0x00FF00u) | (pixel >> 16 & 0xFFu) | (pixel & 0xFFu) << 16;
        }
    }

    pc::VirtualPc& pc() { return pc_; }
    host::HostMachine& machine() { return machine_; }

    std::vector<PendingKey> keys;
    std::vector<DeliveredKey> delivered;
    std::vector<uint32_t> rgba;
    unsigned width = 0;
    unsigned height = 0;
    uint64_t shownRetrace = 0;
    bool finalImageTaken = false;

private:
    static pc::PcSettings settings(bool ansiSys) {
        pc::PcSettings chosen = host::defaultSettings();
        chosen.ansiSys = ansiSys;
        return chosen;
    }

    pc::VirtualPc pc_;
    host::HostMachine machine_;
};

std::vector<uint8_t> loadImage;
PageRun* run = nullptr;

}  // namespace

extern "C" {

// The page copies the show's load image here before it starts the run.
EMSCRIPTEN_KEEPALIVE uint8_t* retrace_image_buffer(uint32_t bytes) {
    loadImage.assign(bytes, 0);
    return loadImage.data();
}

// Starts the run; returns when it first suspends. A page runs one show per instance: to
// play again, the page makes a fresh instance of the module.
// ansiSys: the DOS console obeys ANSI escape sequences, as the page was exported.
EMSCRIPTEN_KEEPALIVE void retrace_start(int ansiSys) {
    run = new PageRun(loadImage, ansiSys != 0);
    // Returns only if the PC was over before the show began; a run that ends later leaves
    // through retraceLeaveRun and never comes back here. Either way retrace_run_end tells.
    run->machine().run();
}

// The dots the clock has reached; the run is resumed up to the last retrace before them.
EMSCRIPTEN_KEEPALIVE void retrace_allow(double dot) {
    allowedDot = static_cast<uint64_t>(dot);
}

// The dot of the retrace the suspended run waits for.
EMSCRIPTEN_KEEPALIVE double retrace_pending_dot() {
    return static_cast<double>(run->pc().dots());
}

// key: a set-1 make code, 0xE0 or 0xE1 in the high byte for the extended keys.
EMSCRIPTEN_KEEPALIVE void retrace_key(uint32_t key, int pressed) {
    run->keys.push_back(
        {static_cast<uint16_t>(key), pressed ? frontend::KeyAction::Press : frontend::KeyAction::Release});
}

// Every key delivered so far, so that a run can be replayed exactly elsewhere.
EMSCRIPTEN_KEEPALIVE const DeliveredKey* retrace_delivered_keys() {
    return run->delivered.data();
}
EMSCRIPTEN_KEEPALIVE unsigned retrace_delivered_key_count() {
    return static_cast<unsigned>(run->delivered.size());
}

// Once the run is over: the screen as DOS left it, as the monitor shows it at the clock's
// dot, the cursor and blinking characters going on and off. Returns 1 when that differs in
// blink phase from the image taken before (the cursor changes every 8 retraces), so that
// the page draws only then.
EMSCRIPTEN_KEEPALIVE int retrace_take_final_image(double dot) {
    const auto clockDot = static_cast<uint64_t>(dot);
    uint64_t retrace = run->pc().retraces();
    if (clockDot >= pc::retraceStartDot(retrace + 1))
        retrace = (clockDot - pc::retraceStartDots) / pc::dotsPerFrame + 1;
    constexpr uint64_t cursorPhaseRetraces = 8;
    if (run->finalImageTaken && retrace / cursorPhaseRetraces == run->shownRetrace / cursorPhaseRetraces) return 0;
    run->takeImage(run->pc().composeImageAt(retrace));
    run->finalImageTaken = true;
    return 1;
}

EMSCRIPTEN_KEEPALIVE const uint32_t* retrace_pixels() {
    return run->rgba.data();
}
EMSCRIPTEN_KEEPALIVE unsigned retrace_width() {
    return run->width;
}
EMSCRIPTEN_KEEPALIVE unsigned retrace_height() {
    return run->height;
}
EMSCRIPTEN_KEEPALIVE double retrace_shown_retrace() {
    return static_cast<double>(run->shownRetrace);
}
// 0 running, 1 exited through DOS, 2 stopped, 3 rebooted (pc::RunEnd).
EMSCRIPTEN_KEEPALIVE int retrace_run_end() {
    return static_cast<int>(run->pc().runEnd());
}
EMSCRIPTEN_KEEPALIVE int retrace_exit_code() {
    return run->pc().exitCode();
}

}  // extern "C"
