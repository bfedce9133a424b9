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

// The page's text for the given load image (as showfile::ShowImage::image holds it);
// `ansiSys`: the page's DOS console obeys ANSI escape sequences (pc::PcSettings::ansiSys).
// Throws std::runtime_error when this retrace was built without the player.
std::string showPage(std::span<const uint8_t> loadImage, std::string_view title, bool ansiSys = false);

// Writes the page whole or not at all.
void writeShowPage(std::span<const uint8_t> loadImage, std::string_view title, const std::filesystem::path& output,
                   bool ansiSys = false);

}  // namespace web
