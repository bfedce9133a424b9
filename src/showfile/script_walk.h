#pragma once
// Walking a scroll script as the player's reader does: a byte read as a code is a code,
// and CyclePush and PaletteCopy take the three bytes after them as their numbers, never
// as glyphs or codes of their own.
#include <cstddef>
#include <cstdint>
#include <span>

#include "show/show_data.h"

namespace showfile {

// Whether the code `b` takes three numbers after it.
constexpr bool takesNumbers(uint8_t b) {
    return b == CyclePush || b == PaletteCopy;
}

// Where the reader reads next after the byte at `at`; a code whose numbers run past the
// script's end takes the rest of it.
constexpr size_t nextScriptRead(std::span<const uint8_t> script, size_t at) {
    const size_t next = at + (takesNumbers(script[at]) ? 4 : 1);
    return next < script.size() ? next : script.size();
}

// The length of the script's first pass: up to and including the first Restart read as a
// code; the whole script when no Restart is read.
constexpr size_t scriptPassLength(std::span<const uint8_t> script) {
    for (size_t at = 0; at < script.size(); at = nextScriptRead(script, at))
        if (script[at] == Restart) return at + 1;
    return script.size();
}

}  // namespace showfile
