// The display layer's rules as the page's script receives them: the same keys, frames and
// limit as the window's, read back out of the JSON text.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "display/display_rules_json.h"
#include "display/frame_geometry.h"
#include "display/set_one_keys.h"
#include "display/stall_rule.h"

namespace {

const std::string rules = display::displayRulesJson();

TEST(DisplayRulesJson, ThePageKeysEveryKeyTheWindowKnows) {
    size_t named = 0;
    for (const display::SetOneKey& key : display::setOneKeys) {
        if (key.domCode.empty()) continue;
        ++named;
        const std::string entry = "\"" + std::string(key.domCode) + "\": " + std::to_string(key.code);
        const bool listed = rules.find(entry + ",") != std::string::npos || rules.find(entry + "}") != std::string::npos;
        EXPECT_TRUE(listed) << entry;
    }
    EXPECT_EQ(std::count(rules.begin(), rules.end(), ':'), static_cast<std::ptrdiff_t>(named) + 6)
        << "one entry a key, and the six rules";
}

// Each frame the page may take is the one the window takes in a room of that size, and no
// narrower room holds it.
TEST(DisplayRulesJson, ThePagesFramesAreTheWindows) {
    const std::regex pair(R"(\[(\d+), (\d+)\])");
    const size_t begin = rules.find("\"integerFrames\": ");
    ASSERT_NE(begin, std::string::npos);
    const std::string frames = rules.substr(begin, rules.find("]]", begin) + 2 - begin);
    int expectedLines = display::lineUnit;
    for (auto it = std::sregex_iterator(frames.begin(), frames.end(), pair); it != std::sregex_iterator(); ++it) {
        const int lines = std::stoi((*it)[1]), width = std::stoi((*it)[2]);
        EXPECT_EQ(lines, expectedLines);
        expectedLines += display::lineUnit;
        const auto frame = [&](int roomWidth) {
            return display::frameRect({roomWidth, lines}, display::monitorRatio, display::Scaling::IntegerLines);
        };
        EXPECT_EQ(frame(width), (display::Rect{0, 0, width, lines})) << lines << " lines";
        EXPECT_LT(frame(width - 1).height, lines) << lines << " lines";
    }
    EXPECT_GE(expectedLines, 4400) << "frames up to a screen of 4320 lines";
    EXPECT_NE(rules.find("\"monitorRatio\": [4, 3]"), std::string::npos);
    EXPECT_NE(rules.find("\"stallLimitMs\": " + std::to_string(display::stallLimitNanoseconds / 1'000'000)),
              std::string::npos);
}

}  // namespace
