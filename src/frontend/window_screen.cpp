#include "frontend/window_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "display/look.h"
#include "frontend/overlay_text.h"
#include "pc/screen_sizes.h"

namespace frontend {

namespace {

constexpr uint32_t overlayBackground = 0xB0000000;
constexpr uint32_t overlayInk = 0xFFFFFFFF;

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

}  // namespace

WindowScreen::WindowScreen(const PlayerOptions& options, WindowHandle window, RendererHandle renderer)
    : options_(options), window_(std::move(window)), renderer_(std::move(renderer)) {
    if (renderer_ && options_.filter == Filter::SharpBilinear && !SDL_RenderTargetSupported(renderer_.get())) {
        std::fprintf(stderr, "retrace: this renderer cannot draw to textures; showing nearest pixels instead\n");
        options_.filter = Filter::Nearest;
    }
    if (options_.look == display::Look::Crt && !SDL_RenderTargetSupported(renderer_.get())) {
        std::fprintf(stderr, "retrace: this renderer cannot draw to textures; showing the sharp look instead\n");
        options_.look = display::Look::Sharp;
    }
    if (options_.fullscreen) SDL_ShowCursor(SDL_DISABLE);
}

void WindowScreen::toggleFullscreen() {
    const bool fullscreen = SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN;
    SDL_SetWindowFullscreen(window_.get(), fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
}

int WindowScreen::refreshHertz() const {
    // A fullscreen window's own mode, or the desktop's of the display it is on.
    SDL_DisplayMode mode{};
    if (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN &&
        SDL_GetWindowDisplayMode(window_.get(), &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    const int display = SDL_GetWindowDisplayIndex(window_.get());
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return 0;
}

bool WindowScreen::upload(const display::Frame& frame) {
    if (frame.width() == 0) return false;
    const pc::ScanOutImage& image = frame.image;
    const size_t width = image.width;
    if (imageWidth_ != image.width || imageHeight_ != image.height) {
        imageWidth_ = image.width;
        imageHeight_ = image.height;
        image_.assign(image.pixels.begin(), image.pixels.end());
        picture_.reset();
        scaled_.reset();
        firstChangedRow_ = 0;
        changedRowsEnd_ = imageHeight_;
        return true;
    }
    // Only the rows that changed: the band's, and those the palette's cycles reach.
    unsigned first = imageHeight_, end = 0;
    for (unsigned row = 0; row < imageHeight_; ++row) {
        const uint32_t* now = image.pixels.data() + row * width;
        uint32_t* before = image_.data() + row * width;
        if (std::memcmp(now, before, width * 4) == 0) continue;
        std::memcpy(before, now, width * 4);
        first = std::min(first, row);
        end = row + 1;
    }
    if (end == 0) return false;
    firstChangedRow_ = changedRowsEnd_ > firstChangedRow_ ? std::min(firstChangedRow_, first) : first;
    changedRowsEnd_ = std::max(changedRowsEnd_, end);
    return true;
}

void WindowScreen::draw(const std::string& overlay) {
    if (!renderer_) {
        drawIntoSurface();
        return;
    }
    Size output;
    SDL_GetRendererOutputSize(renderer_.get(), &output.width, &output.height);
    const Rect frame = frameRect(output, frameRatio(options_.aspect, imageWidth_, imageHeight_), options_.scaling);
    const SDL_Rect target{frame.x, frame.y, frame.width, frame.height};
    // Black around the picture only: the picture covers the rest.
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    const bool covered = !image_.empty() && frame.width > 0;
    if (covered) {
        const SDL_Rect borders[] = {
            {0, 0, output.width, frame.y},
            {0, frame.y + frame.height, output.width, output.height - frame.y - frame.height},
            {0, frame.y, frame.x, frame.height},
            {frame.x + frame.width, frame.y, output.width - frame.x - frame.width, frame.height},
        };
        SDL_RenderFillRects(renderer_.get(), borders, 4);
        if (options_.look == display::Look::Crt) {
            drawCrt(frame, target);
        } else if (options_.filter == Filter::SharpBilinear) {
            drawSharp(frame, target);
        } else {
            drawNearest(frame, target);
        }
    } else {
        SDL_RenderClear(renderer_.get());
    }
    if (!overlay.empty()) drawOverlay(overlay, frame);
    SDL_RenderPresent(renderer_.get());
}

void WindowScreen::drawBlack(const std::string& overlay) {
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    if (!overlay.empty()) {
        Size output;
        SDL_GetRendererOutputSize(renderer_.get(), &output.width, &output.height);
        drawOverlay(overlay,
                    frameRect(output, frameRatio(options_.aspect, imageWidth_, imageHeight_), options_.scaling));
    }
    SDL_RenderPresent(renderer_.get());
}

void WindowScreen::drawNearest(Rect frame, const SDL_Rect& target) {
    const Size size{frame.width, frame.height};
    if (scale_.fit(imageWidth_, imageHeight_, size) || !scaled_) {
        scaled_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                        size.width, size.height));
        if (!scaled_) throw std::runtime_error(std::string("cannot make a texture: ") + SDL_GetError());
        firstChangedRow_ = 0;
        changedRowsEnd_ = imageHeight_;
    }
    const auto [top, bottom] = scale_.frameRows(firstChangedRow_, changedRowsEnd_);
    if (bottom > top) {
        const SDL_Rect rows{0, top, size.width, bottom - top};
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(scaled_.get(), &rows, &pixels, &pitch) != 0)
            throw std::runtime_error(std::string("cannot draw into a texture: ") + SDL_GetError());
        scale_.scaleRows(image_.data(), static_cast<uint8_t*>(pixels), pitch, top, bottom);
        SDL_UnlockTexture(scaled_.get());
    }
    firstChangedRow_ = changedRowsEnd_ = 0;
    SDL_RenderCopy(renderer_.get(), scaled_.get(), nullptr, &target);
}

// The window's surface keeps what was drawn into it, so a draw stores only the rows that
// changed and sends only those to the display; a resized or uncovered window gets all.
void WindowScreen::drawIntoSurface() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
    if (!surface) throw std::runtime_error(std::string("cannot draw into the window: ") + SDL_GetError());
    const Size output{surface->w, surface->h};
    const Rect frame = frameRect(output, frameRatio(options_.aspect, imageWidth_, imageHeight_), options_.scaling);
    const bool moved = frame.x != surfaceFrame_.x || frame.y != surfaceFrame_.y;
    const bool whole = scale_.fit(imageWidth_, imageHeight_, Size{frame.width, frame.height}) || moved || invalidated_;
    surfaceFrame_ = frame;
    invalidated_ = false;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    if (whole) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        firstChangedRow_ = 0;
        changedRowsEnd_ = imageHeight_;
    }
    const auto [top, bottom] =
        image_.empty() || frame.width <= 0 ? std::pair{0, 0} : scale_.frameRows(firstChangedRow_, changedRowsEnd_);
    if (bottom > top) {
        uint8_t* first = static_cast<uint8_t*>(surface->pixels) + ptrdiff_t{surface->pitch} * (frame.y + top) +
                         ptrdiff_t{frame.x} * 4;
        scale_.scaleRows(image_.data(), first, surface->pitch, top, bottom);
    }
    firstChangedRow_ = changedRowsEnd_ = 0;
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole) {
        SDL_UpdateWindowSurface(window_.get());
    } else if (bottom > top) {
        const SDL_Rect rows{frame.x, frame.y + top, frame.width, bottom - top};
        SDL_UpdateWindowSurfaceRects(window_.get(), &rows, 1);
    }
}

void WindowScreen::updatePicture() {
    if (!picture_) {
        picture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                         static_cast<int>(imageWidth_), static_cast<int>(imageHeight_)));
        if (!picture_) throw std::runtime_error(std::string("cannot make a texture: ") + SDL_GetError());
        SDL_SetTextureScaleMode(picture_.get(), SDL_ScaleModeNearest);
        firstChangedRow_ = 0;
        changedRowsEnd_ = imageHeight_;
    }
    if (changedRowsEnd_ > firstChangedRow_) {
        const SDL_Rect rows{0, static_cast<int>(firstChangedRow_), static_cast<int>(imageWidth_),
                            static_cast<int>(changedRowsEnd_ - firstChangedRow_)};
        SDL_UpdateTexture(picture_.get(), &rows, image_.data() + size_t{firstChangedRow_} * imageWidth_,
                          static_cast<int>(imageWidth_ * 4));
        firstChangedRow_ = changedRowsEnd_ = 0;
    }
}

void WindowScreen::drawSharp(Rect frame, const SDL_Rect& target) {
    updatePicture();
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

// The show page's composite, by the renderer's own multiply and add: each row takes
// p x (m + (1 - m) x p) of its scan line's colour p, m a dark line's light at the row.
void WindowScreen::drawCrt(Rect frame, const SDL_Rect& target) {
    updatePicture();
    SDL_Renderer* renderer = renderer_.get();
    const Size size{frame.width, frame.height};
    if (!crtShare_ || size != crtSize_ || crtLineCount_ != imageHeight_) {
        const auto renderTarget = [&](int width, int height) {
            TextureHandle texture(
                SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET, width, height));
            if (!texture) throw std::runtime_error(std::string("cannot make a texture: ") + SDL_GetError());
            SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeNearest);
            return texture;
        };
        crtLines_ = renderTarget(size.width, static_cast<int>(imageHeight_));
        crtShare_ = renderTarget(size.width, size.height);
        std::vector<uint32_t> light(size.height), dark(size.height);
        for (int row = 0; row < size.height; ++row) {
            const auto level = static_cast<uint32_t>(
                std::lround(255 * display::darkLineLight(static_cast<unsigned>(row), static_cast<unsigned>(size.height),
                                                         imageHeight_)));
            light[row] = level * 0x010101u;
            dark[row] = (255 - level) * 0x010101u;
        }
        const auto pattern = [&](const std::vector<uint32_t>& rows) {
            TextureHandle texture(
                SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STATIC, 1, size.height));
            if (!texture) throw std::runtime_error(std::string("cannot make a texture: ") + SDL_GetError());
            SDL_SetTextureScaleMode(texture.get(), SDL_ScaleModeNearest);
            SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_MOD);
            SDL_UpdateTexture(texture.get(), nullptr, rows.data(), 4);
            return texture;
        };
        crtLight_ = pattern(light);
        crtDark_ = pattern(dark);
        crtSize_ = size;
        crtLineCount_ = imageHeight_;
    }
    // The lines along their width, smoothed as the monitor's bandwidth smooths them.
    SDL_SetRenderTarget(renderer, crtLines_.get());
    SDL_SetTextureScaleMode(picture_.get(), SDL_ScaleModeLinear);
    SDL_RenderCopy(renderer, picture_.get(), nullptr, nullptr);
    SDL_SetTextureScaleMode(picture_.get(), SDL_ScaleModeNearest);
    // p x m.
    SDL_SetRenderTarget(renderer, crtShare_.get());
    SDL_SetTextureBlendMode(crtLines_.get(), SDL_BLENDMODE_NONE);
    SDL_RenderCopy(renderer, crtLines_.get(), nullptr, nullptr);
    SDL_RenderCopy(renderer, crtLight_.get(), nullptr, nullptr);
    // p x p x (1 - m), and the share added.
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_RenderCopy(renderer, crtLines_.get(), nullptr, &target);
    SDL_SetTextureBlendMode(crtLines_.get(), SDL_BLENDMODE_MOD);
    SDL_RenderCopy(renderer, crtLines_.get(), nullptr, &target);
    SDL_RenderCopy(renderer, crtDark_.get(), nullptr, &target);
    SDL_SetTextureBlendMode(crtShare_.get(), SDL_BLENDMODE_ADD);
    SDL_RenderCopy(renderer, crtShare_.get(), nullptr, &target);
}

void WindowScreen::drawOverlay(const std::string& text, Rect frame) {
    constexpr int width = overlayColumns * overlayGlyphWidth + 8;
    constexpr int height = overlayLines * overlayGlyphHeight + 4;
    if (!overlay_) {
        overlay_.reset(
            SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height));
        if (!overlay_) return;
        SDL_SetTextureBlendMode(overlay_.get(), SDL_BLENDMODE_BLEND);
        overlayPixels_.resize(width * height);
    }
    std::fill(overlayPixels_.begin(), overlayPixels_.end(), overlayBackground);
    size_t start = 0;
    for (int line = 0; line < overlayLines && start <= text.size(); ++line) {
        const size_t end = std::min(text.find('\n', start), text.size());
        drawOverlayText(overlayPixels_.data(), width, height, 4, 2 + line * overlayGlyphHeight,
                        std::string_view(text).substr(start, end - start), overlayInk);
        start = end + 1;
    }
    SDL_UpdateTexture(overlay_.get(), nullptr, overlayPixels_.data(), width * 4);
    const int zoom = frame.height >= 800 ? 2 : 1;
    const SDL_Rect target{frame.x + 8, frame.y + 8, width * zoom, height * zoom};
    SDL_RenderCopy(renderer_.get(), overlay_.get(), nullptr, &target);
}

std::unique_ptr<WindowScreen> openScreen(const PlayerOptions& options, std::string& problem) {
    const Size size = windowSize(options.scale, frameRatio(options.aspect, pc::graphicsScanWidth, pc::graphicsScanLines));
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
    // SDL's software renderer sends the whole window to the display at every present; drawn
    // straight into the window's surface, a frame sends only its rows that changed.
    SDL_RendererInfo info;
    const bool software = SDL_GetRendererInfo(renderer.get(), &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
    if (software && options.filter == Filter::Nearest && options.look == display::Look::Sharp && !options.overlay &&
        !options.blackFrames) {
        renderer.reset();
        SDL_Surface* surface = SDL_GetWindowSurface(window.get());
        if (!surface || surface->format->BytesPerPixel != 4 || surface->format->Rmask != 0xFF0000 ||
            surface->format->Gmask != 0xFF00 || surface->format->Bmask != 0xFF)
            renderer = createRenderer(window.get());
        if (!renderer && !surface) {
            problem = SDL_GetError();
            return nullptr;
        }
    }
    return std::make_unique<WindowScreen>(options, std::move(window), std::move(renderer));
}

}  // namespace frontend
