// The mode `play --fullscreen --mode 70` switches the display to, from the modes it lists.
#include "display/screen_mode_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using display::ScreenMode;

struct ModeRow {
    const char* name;
    std::vector<ScreenMode> modes;
    ScreenMode desktop;
    std::optional<size_t> chosen;
};

TEST(ScreenModeChoice, SeventyHertzOrTheNearestFaster) {
    const ScreenMode desktop{1920, 1080, 60};
    const std::vector<ModeRow> rows = {
        {"70 Hz at the desktop's size", {{1920, 1080, 60}, {1920, 1080, 70}, {1920, 1080, 144}}, desktop, 1},
        {"the desktop's size before another size", {{1280, 1024, 70}, {1920, 1080, 70}}, desktop, 1},
        {"the rate before the size", {{1920, 1080, 75}, {1024, 768, 70}}, desktop, 1},
        {"75 Hz when nothing is nearer", {{1920, 1080, 60}, {1920, 1080, 75}, {1920, 1080, 120}}, desktop, 1},
        {"69 Hz is too slow", {{1920, 1080, 60}, {1920, 1080, 69}}, desktop, std::nullopt},
        {"the size nearest the desktop's", {{640, 480, 70}, {1600, 900, 70}}, desktop, 1},
        {"no rate reported", {{1920, 1080, 0}}, desktop, std::nullopt},
        {"no modes", {}, desktop, std::nullopt},
    };
    for (const ModeRow& row : rows)
        EXPECT_EQ(display::chooseScreenMode(row.modes, row.desktop, 70), row.chosen) << row.name;
}

}  // namespace
