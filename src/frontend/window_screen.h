#pragma once
// The player's window: the SDL window, its renderer and the textures the picture passes
// through on its way to the frame.
#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/frame_geometry.h"
#include "frontend/live_run.h"
#include "frontend/nearest_scale.h"
#include "frontend/window_player.h"

namespace frontend {

using display::Rect;
using display::Size;

// The overlay's lines of text are at most this many characters long.
constexpr int overlayColumns = 60;
constexpr int overlayLines = 2;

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

class WindowScreen {
public:
    // Without a renderer the picture is drawn straight into the window's surface, and only
    // the rows that changed are sent to the display.
    WindowScreen(const PlayerOptions& options, WindowHandle window, RendererHandle renderer);

    void toggleFullscreen();
    SDL_Window* window() const { return window_.get(); }
    // The refresh rate SDL reports for the window's display, in whole hertz; 0 when unknown.
    int refreshHertz() const;
    // Makes the frame's image the picture that draw shows; a frame with no image keeps the
    // last. Whether the picture changed: a present of the same picture can be left out.
    bool upload(const display::Frame& frame);
    // Draws the picture in its frame, centred on black, with the overlay's text over it
    // unless that is empty, and presents it.
    void draw(const std::string& overlay);
    // Presents a black frame, with the overlay's text unless that is empty.
    void drawBlack(const std::string& overlay);
    // The next draw draws everything: the window was uncovered or resized.
    void invalidate() { invalidated_ = true; }

private:
    // The image at its own size in `picture_`, its changed rows sent.
    void updatePicture();
    void drawSharp(Rect frame, const SDL_Rect& target);
    void drawCrt(Rect frame, const SDL_Rect& target);
    void drawNearest(Rect frame, const SDL_Rect& target);
    void drawIntoSurface();
    void drawOverlay(const std::string& text, Rect frame);

    PlayerOptions options_;
    WindowHandle window_;
    RendererHandle renderer_;
    TextureHandle picture_;
    TextureHandle intermediate_;
    TextureHandle overlay_;
    Size intermediateSize_;
    // The CRT look's textures: the scan lines stretched along their width, the share of the
    // dark lines' light, and the row patterns of that light and of the rest.
    TextureHandle crtLines_;
    TextureHandle crtShare_;
    TextureHandle crtLight_;
    TextureHandle crtDark_;
    Size crtSize_;
    unsigned crtLineCount_ = 0;
    unsigned imageWidth_ = 0;
    unsigned imageHeight_ = 0;
    // The last image, and the rows of it that changed since the picture was last scaled.
    std::vector<uint32_t> image_;
    unsigned firstChangedRow_ = 0;
    unsigned changedRowsEnd_ = 0;
    // With nearest pixels the picture is scaled here, to the frame's size, so the renderer
    // only copies it.
    TextureHandle scaled_;
    NearestScale scale_;
    bool invalidated_ = true;
    Rect surfaceFrame_;
    std::vector<uint32_t> overlayPixels_;
};

// Opens the window and its renderer on an initialised SDL; on failure says why in `problem`.
std::unique_ptr<WindowScreen> openScreen(const PlayerOptions& options, std::string& problem);

}  // namespace frontend
