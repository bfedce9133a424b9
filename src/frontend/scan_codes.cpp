#include "frontend/scan_codes.h"

#include <array>

#include "display/set_one_keys.h"

namespace frontend {

namespace {

// SDL numbers its scancodes by the keys' USB HID usages, as the key table does.
static_assert(SDL_SCANCODE_A == 4 && SDL_SCANCODE_ESCAPE == 41 && SDL_SCANCODE_KP_0 == 98 &&
              SDL_SCANCODE_APPLICATION == 101 && SDL_SCANCODE_LCTRL == 224 && SDL_SCANCODE_RGUI == 231);

constexpr std::array<uint16_t, SDL_NUM_SCANCODES> buildTable() {
    std::array<uint16_t, SDL_NUM_SCANCODES> table{};
    for (const display::SetOneKey& key : display::setOneKeys)
        if (key.usbUsage != 0) table[key.usbUsage] = key.code;
    return table;
}

constexpr std::array<uint16_t, SDL_NUM_SCANCODES> table = buildTable();

}  // namespace

std::optional<uint16_t> setOneKey(SDL_Scancode scancode) {
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES || table[scancode] == 0) return std::nullopt;
    return table[scancode];
}

}  // namespace frontend
