// The one key table and the maps built from it: SDL's scancodes, `--press` names and the
// page's KeyboardEvent codes all reach the same set-1 make codes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/key_names.h"
#include "display/set_one_keys.h"
#include "frontend/scan_codes.h"

namespace {

using display::SetOneKey;
using display::setOneKeys;

TEST(DisplayKeys, NoKeyIsNamedTwiceByAnyHost) {
    std::set<uint16_t> codes;
    std::set<unsigned> usages;
    std::set<std::string_view> domCodes, pressNames;
    for (const SetOneKey& key : setOneKeys) {
        EXPECT_TRUE(codes.insert(key.code).second) << std::hex << key.code;
        if (key.usbUsage != 0) {
            EXPECT_TRUE(usages.insert(key.usbUsage).second) << key.usbUsage;
        }
        if (!key.domCode.empty()) {
            EXPECT_TRUE(domCodes.insert(key.domCode).second) << key.domCode;
        }
        if (!key.pressName.empty()) {
            EXPECT_TRUE(pressNames.insert(key.pressName).second) << key.pressName;
        }
        const uint8_t prefix = key.code >> 8;
        EXPECT_TRUE(prefix == 0 || prefix == 0xE0 || key.code == pc::pauseKey) << std::hex << key.code;
        // Bit 7 of a make code would read as a key release.
        EXPECT_LT(key.code & 0xFF, 0x80) << std::hex << key.code;
        // The window and the page know the same keys.
        EXPECT_EQ(key.usbUsage != 0, !key.domCode.empty()) << std::hex << key.code;
    }
}

TEST(DisplayKeys, EveryHostsNameReachesTheRowsMakeCode) {
    for (const SetOneKey& key : setOneKeys) {
        if (key.usbUsage != 0) {
            EXPECT_EQ(frontend::setOneKey(static_cast<SDL_Scancode>(key.usbUsage)), key.code) << key.domCode;
        }
        if (!key.pressName.empty()) {
            const KeyPress press = parseKeyPress(std::string(key.pressName) + "@1", "--press");
            EXPECT_EQ(press.keys, std::vector<uint16_t>{key.code}) << key.pressName;
        }
    }
    // A key the 101-key keyboard does not have.
    EXPECT_EQ(frontend::setOneKey(SDL_SCANCODE_NONUSHASH), std::nullopt);
}

}  // namespace
