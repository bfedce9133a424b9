#pragma once
// A show as one web page: a self-contained HTML file holding the show's load image and
// the player (the core and the virtual PC as WebAssembly, src/web/page), which plays the
// show when opened from a web server or straight from disk.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace web {

// Whether this retrace carries the page's player; it does when emscripten was there to
// build it.
bool hasShowPagePlayer();

struct PageSettings {
    // The page's DOS console obeys ANSI escape sequences (pc::PcSettings::ansiSys).
    bool ansiSys = false;
    // The page shows the canvas alone, for an iframe, as `?embed` in its address does.
    bool embed = false;
    // The load image carries a music block (showfile::ShowImage::music): the page offers its
    // sound controls only then.
    bool music = false;
};

// The page's text for the given load image (as showfile::ShowImage::image holds it).
// Throws std::runtime_error when this retrace was built without the player.
std::string showPage(std::span<const uint8_t> loadImage, std::string_view title, const PageSettings& settings = {});

// Writes the page whole or not at all.
void writeShowPage(std::span<const uint8_t> loadImage, std::string_view title, const std::filesystem::path& output,
                   const PageSettings& settings = {});

}  // namespace web
