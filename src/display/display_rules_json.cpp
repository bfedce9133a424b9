#include "display/display_rules_json.h"

#include "display/frame_geometry.h"
#include "display/set_one_keys.h"
#include "display/stall_rule.h"
#include "pc/screen_sizes.h"
#include "pc/timing.h"

namespace display {

namespace {

// Frames up to 8000 lines: past any screen made.
constexpr int integerFramesListed = 40;
static_assert(stallLimitNanoseconds % 1'000'000 == 0, "the page counts in whole milliseconds");

std::string keyCodes() {
    std::string text;
    for (const SetOneKey& key : setOneKeys) {
        if (key.domCode.empty()) continue;
        if (!text.empty()) text += ", ";
        text += "\"" + std::string(key.domCode) + "\": " + std::to_string(key.code);
    }
    return "{" + text + "}";
}

std::string integerFrames() {
    std::string text;
    for (int lines = lineUnit; lines <= lineUnit * integerFramesListed; lines += lineUnit) {
        if (!text.empty()) text += ", ";
        text += "[" + std::to_string(lines) + ", " + std::to_string(frameWidthForHeight(lines, monitorRatio)) + "]";
    }
    return "[" + text + "]";
}

}  // namespace

std::string displayRulesJson() {
    return "{\"setOneCodes\": " + keyCodes() + ",\n \"integerFrames\": " + integerFrames() +
           ",\n \"monitorRatio\": [" + std::to_string(monitorRatio.width) + ", " + std::to_string(monitorRatio.height) +
           "],\n \"scanLines\": " + std::to_string(pc::graphicsScanLines) +
           ",\n \"stallLimitMs\": " + std::to_string(stallLimitNanoseconds / 1'000'000) +
           ",\n \"dotsPerMillisecond\": " + std::to_string(pc::dotsPerSecond / 1000) + "}";
}

}  // namespace display
