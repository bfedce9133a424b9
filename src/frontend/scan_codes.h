#pragma once
// SDL's keys as the PC's keyboard sends them (display/set_one_keys.h): set-1 make codes, 0xE0
// in the high byte for the keys the 101-key keyboard added (0xE01C keypad Enter, 0xE048
// Up). Pause has no make code of its own; it is pc::pauseKey.
#include <SDL_scancode.h>

#include <cstdint>
#include <optional>

#include "pc/keyboard_controller.h"

namespace frontend {

using pc::pauseKey;

std::optional<uint16_t> setOneKey(SDL_Scancode scancode);

}  // namespace frontend
