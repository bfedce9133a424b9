#include "authoring/script_check.h"

#include "show/show_data.h"
#include "showfile/script_walk.h"

namespace authoring {

std::string speedFault(unsigned speed, const ScriptSetting& setting) {
    if (speed == 0) return {};
    if (speed >= setting.usedLength)
        return "speed " + std::to_string(speed) + " is not below the band's " + std::to_string(setting.usedLength) +
               " bytes";
    const unsigned threshold = setting.glyphWidth > 0 ? setting.glyphWidth - 1u : 0u;
    const unsigned frames = speed >= threshold || threshold == 0 ? 1 : (threshold + speed - 1) / speed;
    if (frames * speed > 255)
        return "at speed " + std::to_string(speed) + " glyphs stand " + std::to_string(frames * speed) +
               " columns apart, more than the 255 the feed counter holds";
    return {};
}

std::vector<ScriptFault> strayColumnSpeeds(std::span<const uint8_t> script, const ScriptSetting& setting) {
    std::vector<ScriptFault> out;
    const unsigned width = setting.glyphWidth;
    if (width == 0) return out;
    std::string good;
    for (unsigned s = 1; s <= width; ++s)
        if (width % s == 0) good += (good.empty() ? "" : ", ") + std::to_string(s);
    long speed = setting.startSpeed;
    bool changed = true;  // the start speed is checked at the first glyph
    const size_t pass = showfile::scriptPassLength(script);
    for (size_t at = 0; at < pass; at = showfile::nextScriptRead(script, at)) {
        const uint8_t b = script[at];
        if (b == Faster || b == Slower) {
            speed += b == Faster ? 1 : -1;
            changed = true;
            continue;
        }
        if (b == Restart || b == CyclePush || b == CyclePop || b == CyclePopRestore || b == PaletteCopy) continue;
        if (!changed) continue;
        changed = false;
        if (speed <= 0 || width % speed == 0) continue;
        const unsigned s = static_cast<unsigned>(speed);
        const unsigned frames = s >= width - 1 ? 1 : (width - 1 + s - 1) / s;
        out.push_back({at, "at speed " + std::to_string(s) + " glyphs stand " + std::to_string(frames * s) +
                               " columns apart though they are " + std::to_string(width) + " wide" +
                               (frames * s > width ? ", so stray columns follow each glyph"
                                                   : ", so each glyph loses its last columns") +
                               "; the speeds that divide " + std::to_string(width) + " would not: " + good});
    }
    return out;
}

std::optional<ScriptFault> followScript(std::span<const uint8_t> script, const ScriptSetting& setting) {
    unsigned speed = setting.startSpeed;
    unsigned slots = 0;
    size_t glyphs = 0;
    auto parameters = [&](size_t at) { return at + 3 < script.size(); };
    for (size_t at = 0; at < script.size(); at = showfile::nextScriptRead(script, at)) {
        const uint8_t b = script[at];
        switch (b) {
            case Restart:
                if (glyphs == 0)
                    return ScriptFault{at, "no glyph before the first restart: the reader would have nothing to show"};
                if (speed != setting.startSpeed)
                    return ScriptFault{at, "a pass starts at speed " + std::to_string(setting.startSpeed) +
                                               " and ends at speed " + std::to_string(speed) +
                                               ": the speed codes must cancel out over a pass, or every pass "
                                               "runs at another speed until the scroller's range is left"};
                if (slots != 0)
                    return ScriptFault{at, "a pass leaves " + std::to_string(slots) +
                                               " colour cycle(s) running; every pass adds to them until more "
                                               "than the 20 the player holds would run"};
                return std::nullopt;
            case Faster:
                ++speed;
                break;
            case Slower:
                if (speed == 0) return ScriptFault{at, "slower at speed 0: the speed would wrap to 65535"};
                --speed;
                break;
            case CyclePush: {
                if (!parameters(at)) return ScriptFault{at, "a cycle whose three numbers run past the script's end"};
                const unsigned first = script[at + 1], end = script[at + 2];
                if (slots == cycleSlots) return ScriptFault{at, "a 21st colour cycle: the player holds 20 at a time"};
                if (first >= end)
                    return ScriptFault{at, "cycle " + std::to_string(first) + " " + std::to_string(end) +
                                               ": the first colour must lie below the end colour"};
                ++slots;
                break;
            }
            case CyclePop:
            case CyclePopRestore:
                if (slots == 0) return ScriptFault{at, "a pop while no colour cycle runs"};
                --slots;
                break;
            case PaletteCopy: {
                if (!parameters(at)) return ScriptFault{at, "a copy whose three numbers run past the script's end"};
                const unsigned from = script[at + 1], until = script[at + 2], to = script[at + 3];
                if (from >= until)
                    return ScriptFault{at, "copy " + std::to_string(from) + " " + std::to_string(until) +
                                               ": the first source colour must lie below the end"};
                if (to + (until - from) > 256)
                    return ScriptFault{at, "copy to " + std::to_string(to) + " of " + std::to_string(until - from) +
                                               " colours runs past colour 255"};
                break;
            }
            default: {
                ++glyphs;
                const std::string fault = speedFault(speed, setting);
                if (!fault.empty()) return ScriptFault{at, fault};
            }
        }
    }
    return ScriptFault{script.size(), "no restart within the script's " + std::to_string(script.size()) + " bytes"};
}

}  // namespace authoring
