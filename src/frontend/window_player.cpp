#include "frontend/window_player.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <set>
#include <string_view>
#include <thread>

#include "frontend/overlay_text.h"
#include "frontend/scan_codes.h"
#include "frontend/show_clock.h"
#include "frontend/show_thread.h"

namespace frontend {

namespace {

using Clock = LiveRun::Clock;

template <auto destroy>
struct SdlDeleter {
    template <typename T>
    void operator()(T* object) const {
        destroy(object);
    }
};
using WindowHandle = std::unique_ptr<SDL_Window, SdlDeleter<SDL_DestroyWindow>>;
using RendererHandle = std::unique_ptr<SDL_Renderer, SdlDeleter<SDL_DestroyRenderer>>;
using TextureHandle = std::unique_ptr<SDL_Texture, SdlDeleter<SDL_DestroyTexture>>;

constexpr int overlayColumns = 48;
constexpr uint32_t overlayBackground = 0xB0000000;
constexpr uint32_t overlayInk = 0xFFFFFFFF;

// The window, its renderer and the textures the picture passes through.
class Screen {
public:
    Screen(const PlayerOptions& options, WindowHandle window, RendererHandle renderer)
        : options_(options), window_(std::move(window)), renderer_(std::move(renderer)) {
        if (options_.filter == Filter::SharpBilinear && !SDL_RenderTargetSupported(renderer_.get())) {
            std::fprintf(stderr, "retrace: this renderer cannot draw to textures; showing nearest pixels instead\n");
            options_.filter = Filter::Nearest;
        }
        if (options_.fullscreen) SDL_ShowCursor(SDL_DISABLE);
    }

    void toggleFullscreen() {
        const bool fullscreen = SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN;
        SDL_SetWindowFullscreen(window_.get(), fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
    }

    // The monitor's refresh period, for when vsync does not hold the present back.
    std::chrono::nanoseconds refreshPeriod() const {
        SDL_DisplayMode mode{};
        const int perSecond =
            SDL_GetWindowDisplayMode(window_.get(), &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
        return std::chrono::nanoseconds(1'000'000'000 / perSecond);
    }

    void upload(const LiveFrame& frame) {
        if (frame.width == 0) return;
        if (!picture_ || imageWidth_ != frame.width || imageHeight_ != frame.height) {
            picture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                             static_cast<int>(frame.width), static_cast<int>(frame.height)));
            if (!picture_) throw std::runtime_error(std::string("cannot make a texture: ") + SDL_GetError());
            SDL_SetTextureScaleMode(picture_.get(), SDL_ScaleModeNearest);
            imageWidth_ = frame.width;
            imageHeight_ = frame.height;
        }
        SDL_UpdateTexture(picture_.get(), nullptr, frame.pixels.data(), static_cast<int>(frame.width * 4));
    }

    void draw(const std::string& overlay) {
        SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
        SDL_RenderClear(renderer_.get());
        Size output;
        SDL_GetRendererOutputSize(renderer_.get(), &output.width, &output.height);
        const Rect frame = frameRect(output, frameRatio(options_.aspect, imageWidth_, imageHeight_), options_.scaling);
        const SDL_Rect target{frame.x, frame.y, frame.width, frame.height};
        if (picture_ && frame.width > 0) {
            if (options_.filter == Filter::SharpBilinear) {
                drawSharp(frame, target);
            } else {
                SDL_RenderCopy(renderer_.get(), picture_.get(), nullptr, &target);
            }
        }
        if (!overlay.empty()) drawOverlay(overlay, frame);
        SDL_RenderPresent(renderer_.get());
    }

private:
    void drawSharp(Rect frame, const SDL_Rect& target) {
        const Size size = sharpIntermediateSize(imageWidth_, imageHeight_, frame);
        if (!intermediate_ || size != intermediateSize_) {
            intermediate_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                                  size.width, size.height));
            if (!intermediate_) throw std::runtime_error(std::string("cannot make a texture: ") + SDL_GetError());
            SDL_SetTextureScaleMode(intermediate_.get(), SDL_ScaleModeLinear);
            intermediateSize_ = size;
        }
        SDL_SetRenderTarget(renderer_.get(), intermediate_.get());
        SDL_RenderCopy(renderer_.get(), picture_.get(), nullptr, nullptr);
        SDL_SetRenderTarget(renderer_.get(), nullptr);
        SDL_RenderCopy(renderer_.get(), intermediate_.get(), nullptr, &target);
    }

    void drawOverlay(const std::string& text, Rect frame) {
        constexpr int width = overlayColumns * overlayGlyphWidth + 8;
        constexpr int height = overlayGlyphHeight + 4;
        if (!overlay_) {
            overlay_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                             width, height));
            if (!overlay_) return;
            SDL_SetTextureBlendMode(overlay_.get(), SDL_BLENDMODE_BLEND);
            overlayPixels_.resize(width * height);
        }
        std::fill(overlayPixels_.begin(), overlayPixels_.end(), overlayBackground);
        drawOverlayText(overlayPixels_.data(), width, height, 4, 2, text, overlayInk);
        SDL_UpdateTexture(overlay_.get(), nullptr, overlayPixels_.data(), width * 4);
        const int zoom = frame.height >= 800 ? 2 : 1;
        const SDL_Rect target{frame.x + 8, frame.y + 8, width * zoom, height * zoom};
        SDL_RenderCopy(renderer_.get(), overlay_.get(), nullptr, &target);
    }

    PlayerOptions options_;
    WindowHandle window_;
    RendererHandle renderer_;
    TextureHandle picture_;
    TextureHandle intermediate_;
    TextureHandle overlay_;
    Size intermediateSize_;
    unsigned imageWidth_ = 0;
    unsigned imageHeight_ = 0;
    std::vector<uint32_t> overlayPixels_;
};

std::string describeTiming(const LiveFrame& frame, unsigned presentsPerSecond) {
    char text[overlayColumns + 1];
    const double seconds = retraceDueNanoseconds(frame.retrace) / 1e9;
    std::snprintf(text, sizeof text, "retrace %llu  %.2f s  late %.1f ms  %u/s",
                  static_cast<unsigned long long>(frame.retrace), seconds,
                  std::chrono::duration<double, std::milli>(frame.lateness).count(), presentsPerSecond);
    return text;
}

// Mesa's software rasterizers answer as an accelerated OpenGL renderer, yet drawing one
// scaled texture through them costs several times the CPU of SDL's own software renderer.
bool rasterizesInSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if (info.flags & SDL_RENDERER_SOFTWARE) return true;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned glRenderer = 0x1F01;
    const auto* name = getString ? reinterpret_cast<const char*>(getString(glRenderer)) : nullptr;
    if (!name) return false;
    const std::string_view text(name);
    return text.find("llvmpipe") != text.npos || text.find("softpipe") != text.npos ||
           text.find("Software Rasterizer") != text.npos;
}

RendererHandle createRenderer(SDL_Window* window) {
    RendererHandle renderer(SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC));
    if (renderer && (std::getenv("SDL_RENDER_DRIVER") || !rasterizesInSoftware(renderer.get()))) return renderer;
    renderer.reset();
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE));
    return renderer;
}

// Keys the host keeps for itself; their release is kept back too.
bool isHostKey(const SDL_KeyboardEvent& key) {
    const SDL_Scancode code = key.keysym.scancode;
    return code == SDL_SCANCODE_F11 ||
           ((code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) && (key.keysym.mod & KMOD_ALT));
}

// Opens the window and its renderer on an initialised SDL; on failure says why in `problem`.
std::unique_ptr<Screen> openScreen(const PlayerOptions& options, std::string& problem) {
    const Size size = windowSize(options.scale, frameRatio(options.aspect, 320, 400));
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    WindowHandle window(SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                         size.width, size.height, flags));
    if (!window) {
        problem = SDL_GetError();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(window.get(), 160, 120);
    RendererHandle renderer = createRenderer(window.get());
    if (!renderer) {
        problem = SDL_GetError();
        return nullptr;
    }
    return std::make_unique<Screen>(options, std::move(window), std::move(renderer));
}

}  // namespace

PlayResult playInWindow(pc::VirtualPc& pc, const std::function<host::RunOutcome()>& run, const PlayerOptions& options,
                        const std::atomic<bool>& interrupted) {
    PlayResult result;
    // The player handles Ctrl-C itself, to end the run cleanly and say so.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    // With neither an X nor a Wayland display named, only the console's own display is
    // left to try; SDL would otherwise settle for drawing off screen, where nobody looks.
    const bool driverChosen = std::getenv("SDL_VIDEODRIVER") != nullptr;
    if (!driverChosen && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "kmsdrm");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        result.end = PlayEnd::NoWindow;
        result.problem = std::string("no display: ") + SDL_GetError();
        return result;
    }
    struct SdlQuit {
        ~SdlQuit() { SDL_Quit(); }
    } sdlQuit;
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!driverChosen && (driver == "offscreen" || driver == "dummy")) {
        result.end = PlayEnd::NoWindow;
        result.problem = "no display: SDL has only its " + driver + " driver";
        return result;
    }
    const std::unique_ptr<Screen> screenHolder = openScreen(options, result.problem);
    if (!screenHolder) {
        result.end = PlayEnd::NoWindow;
        return result;
    }
    Screen& screen = *screenHolder;
    const auto refreshPeriod = screen.refreshPeriod();

    const Uint32 wakeEvent = SDL_RegisterEvents(1);
    const auto wake = [wakeEvent] {
        SDL_Event event{};
        event.type = wakeEvent;
        SDL_PushEvent(&event);
    };
    LiveRun live(options.sync, wake);
    pc.addObserver(&live);

    ShowThread show(run, live, wake);

    LiveFrame frame;
    std::set<SDL_Scancode> hostKeysDown;
    unsigned presents = 0, presentsPerSecond = 0;
    Clock::time_point countStart = Clock::now(), lastPresent = Clock::now();
    const auto handle = [&](const SDL_Event& event) {
        switch (event.type) {
            case SDL_QUIT:
                result.end = PlayEnd::WindowClosed;
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) result.end = PlayEnd::WindowClosed;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const SDL_Scancode code = event.key.keysym.scancode;
                const bool down = event.type == SDL_KEYDOWN;
                if (down && isHostKey(event.key)) {
                    if (!event.key.repeat) screen.toggleFullscreen();
                    hostKeysDown.insert(code);
                    break;
                }
                if (!down && hostKeysDown.erase(code)) break;
                if (const auto key = setOneKey(code)) live.queueKey(*key, down ? KeyAction::Press : KeyAction::Release);
                break;
            }
            default:
                break;
        }
    };

    while (!show.finished() && result.end == PlayEnd::RunOver) {
        SDL_Event event;
        if (options.sync == Sync::Display) {
            // One retrace per refresh: the present below waits for the monitor.
            live.grantRetrace();
            live.waitForFrame(live.grantedRetraces(), std::chrono::milliseconds(8));
            while (SDL_PollEvent(&event)) handle(event);
        } else if (SDL_WaitEventTimeout(&event, 100)) {
            handle(event);
            while (SDL_PollEvent(&event)) handle(event);
        }
        if (interrupted) result.end = PlayEnd::Interrupted;
        if (show.finished() || result.end != PlayEnd::RunOver) break;
        const bool fresh = live.takeFrame(frame);
        if (!fresh && options.sync == Sync::Clock) continue;
        if (fresh) screen.upload(frame);
        screen.draw(options.overlay ? describeTiming(frame, presentsPerSecond) : std::string());
        ++presents;
        const Clock::time_point now = Clock::now();
        if (now - countStart >= std::chrono::seconds(1)) {
            presentsPerSecond = presents;
            presents = 0;
            countStart = now;
        }
        // Where vsync does not hold the present back, the display's rate is kept by the clock.
        if (options.sync == Sync::Display) {
            if (now - lastPresent < refreshPeriod / 2) std::this_thread::sleep_until(lastPresent + refreshPeriod);
            lastPresent = Clock::now();
        }
    }
    result.outcome = show.finish();
    if (show.finished() && result.outcome.end != pc::RunEnd::Stopped) result.end = PlayEnd::RunOver;
    return result;
}

}  // namespace frontend
