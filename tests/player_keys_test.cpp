// The host's keys as the PC's keyboard sends them.
#include <gtest/gtest.h>

#include <map>

#include "frontend/scan_codes.h"

namespace {

TEST(PlayerKeys, EveryMappedKeyHasItsOwnSetOneCode) {
    std::map<uint16_t, int> owners;
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        const auto key = frontend::setOneKey(static_cast<SDL_Scancode>(scancode));
        if (!key) continue;
        const auto [owner, fresh] = owners.emplace(*key, scancode);
        EXPECT_TRUE(fresh) << "scancodes " << owner->second << " and " << scancode << " both send " << std::hex << *key;
        const uint8_t prefix = *key >> 8;
        EXPECT_TRUE(prefix == 0 || prefix == 0xE0 || *key == frontend::pauseKey) << std::hex << *key;
        // Bit 7 of a make code would read as a key release.
        EXPECT_LT(*key & 0xFF, 0x80) << std::hex << *key;
    }
    EXPECT_GE(owners.size(), 100u);
}

TEST(PlayerKeys, TheKeysThatEndTheShowAndTheirLookAlikes) {
    struct Case {
        SDL_Scancode scancode;
        uint16_t key;
    };
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01},     {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_PLUS, 0x4E},
        {SDL_SCANCODE_MINUS, 0x0C},      {SDL_SCANCODE_EQUALS, 0x0D},   {SDL_SCANCODE_RETURN, 0x1C},
        {SDL_SCANCODE_KP_ENTER, 0xE01C}, {SDL_SCANCODE_KP_8, 0x48},     {SDL_SCANCODE_UP, 0xE048},
        {SDL_SCANCODE_LCTRL, 0x1D},      {SDL_SCANCODE_RCTRL, 0xE01D},  {SDL_SCANCODE_PAUSE, frontend::pauseKey},
    };
    for (const Case& c : cases) EXPECT_EQ(frontend::setOneKey(c.scancode), c.key) << "scancode " << int{c.scancode};
    EXPECT_EQ(frontend::setOneKey(SDL_SCANCODE_AUDIOPLAY), std::nullopt);
    EXPECT_EQ(frontend::setOneKey(SDL_SCANCODE_UNKNOWN), std::nullopt);
}

}  // namespace
