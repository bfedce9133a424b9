#pragma once
// Follows a scroll script as the player's reader will: the speed and the cycle slot stack
// through one pass, and what a pass leaves for the next. Finds the first place where the
// script breaks a limit of the reader, the scroller or the palette animation.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace authoring {

struct ScriptSetting {
    uint16_t startSpeed = 2;
    uint16_t glyphWidth = 17;
    // Bytes of the scroll buffer the band uses: (pathWidth + glyphWidth) x glyphHeight.
    uint32_t usedLength = 32000;
};

struct ScriptFault {
    size_t index;  // byte of the script where the fault shows; the script's length for "no end"
    std::string message;
};

std::optional<ScriptFault> followScript(std::span<const uint8_t> script, const ScriptSetting& setting);

// Where the first pass reaches a glyph at a speed that does not divide the glyph width:
// the scroller feeds a glyph once it has shifted at least glyphWidth - 1 columns, so at such
// a speed glyphs stand further apart than they are wide, with stray columns between them.
// One warning for each place where the speed becomes such a speed, and for the start speed.
std::vector<ScriptFault> strayColumnSpeeds(std::span<const uint8_t> script, const ScriptSetting& setting);

// Empty when the scroller can run at `speed`, else why not.
std::string speedFault(unsigned speed, const ScriptSetting& setting);

}  // namespace authoring
