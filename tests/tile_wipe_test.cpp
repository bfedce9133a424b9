// The tile wipes: one 20 x 20 tile per retrace, 160 retraces whatever the order holds, and
// nothing written outside frameMemory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "show_fixture.h"
#include "showfile/tile_orders.h"
#include "transition_runs.h"

namespace {

using showfile::tileCode;
using showfile::TileOrder;

TileOrder scrambledOrder() {
    TileOrder order;
    // 37 is prime to 160, so this names every tile once, in no pattern a wipe could rely on.
    for (unsigned i = 0; i < 160; ++i) order[i] = tileCode((i * 37 % 160) / 16, (i * 37 % 160) % 16);
    return order;
}

// Tile 0x45 named twice, the tile `missing` never.
TileOrder orderNamingATileTwice(uint8_t missing = tileCode(0, 0)) {
    TileOrder order = showfile::diagonalSweepFromBottomLeft();
    std::replace(order.begin(), order.end(), missing, tileCode(4, 5));
    return order;
}

// Rows 10-15 name no tile of the screen.
TileOrder orderWithRowsBelowTheScreen() {
    TileOrder order = showfile::spiralFromCentre();
    const uint8_t outside[] = {0xA0, 0xAF, 0xB7, 0xF0, 0xFF};
    for (unsigned i = 0; i < std::size(outside); ++i) order[10 + i * 30] = outside[i];
    return order;
}

bool tileEquals(const uint8_t* screen, const uint8_t* source, uint8_t code) {
    const unsigned offset = (code >> 4) * 6400 + (code & 15) * 20;
    for (unsigned line = 0; line < 20; ++line)
        if (std::memcmp(screen + offset + line * 320, source + offset + line * 320, 20) != 0) return false;
    return true;
}

const std::vector<uint8_t> blackScreen(screenBytes, 0);

TEST(TileWipes, TakeOneRetracePerTileWhateverTheOrderHolds) {
    for (const TileOrder& order :
         {showfile::diagonalSweepFromBottomLeft(), orderNamingATileTwice(), orderWithRowsBelowTheScreen()}) {
        showfile::ShowImage show = fixture::plainShow();
        std::copy(order.begin(), order.end(), show.data().openTileOrder);
        std::copy(order.begin(), order.end(), show.data().closeTileOrder);
        show.data().openEffect = 3;
        EXPECT_EQ(transition_runs::openingRetraces(show), 160u);
        show.data().openEffect = 1;
        show.data().closeEffect = 3;
        EXPECT_EQ(transition_runs::closingRetraces(show), 160u);
    }
}

TEST(OpenTiles, RevealsOneMoreTileOfThePictureAtEachRetrace) {
    for (const TileOrder& order : {showfile::diagonalSweepFromBottomLeft(), scrambledOrder()}) {
        showfile::ShowImage show = fixture::plainShow();
        show.data().openEffect = 3;
        std::copy(order.begin(), order.end(), show.data().openTileOrder);
        const uint8_t* picture = show.picture().picturePixels;
        fixture::RunOptions options;
        options.maxRetraces = 161;
        options.settings = transition_runs::freeBios();
        options.onRetrace = [&](pc::VirtualPc& machine, const pc::ScanOutImage& image) {
            if (image.retrace > 160) return;
            const uint8_t* screen = machine.memory().at(pc::frameMemoryLinear);
            // The picture palette is loaded before the first tile shows.
            ASSERT_EQ(0, std::memcmp(machine.vga().dac.entries.data(), show.picture().pictureDac, paletteBytes));
            for (unsigned i = 0; i < 160; ++i) {
                const bool revealed = i < image.retrace;
                ASSERT_TRUE(tileEquals(screen, revealed ? picture : blackScreen.data(), order[i]))
                    << "retrace " << image.retrace << " tile " << i << (revealed ? " not revealed" : " revealed early");
            }
        };
        const fixture::Run run = fixture::runShow(show, options);
        EXPECT_EQ(uint16_t{run.data().tileIndex}, 160);
        EXPECT_EQ(run.data().tileMode, 0);
    }
}

TEST(CloseTiles, ClearsOneMoreTileAtEachRetraceAndLeavesThePaletteAlone) {
    for (const TileOrder& order : {showfile::spiralFromCentre(), scrambledOrder()}) {
        showfile::ShowImage show = fixture::plainShow();
        show.data().closeEffect = 3;
        std::copy(order.begin(), order.end(), show.data().closeTileOrder);
        constexpr uint64_t keyRetrace = 5;
        // The screen as the last frame left it, apart from the first tile, which the
        // closing clears before its first retrace.
        std::vector<uint8_t> lastFrame;
        std::array<uint8_t, paletteBytes> paletteAtKey{};
        fixture::RunOptions options;
        options.keystrokesAt = {{keyRetrace, fixture::escKeystroke}};
        options.settings = transition_runs::freeBios();
        options.onRetrace = [&](pc::VirtualPc& machine, const pc::ScanOutImage& image) {
            const uint8_t* screen = machine.memory().at(pc::frameMemoryLinear);
            if (image.retrace == keyRetrace) paletteAtKey = machine.vga().dac.entries;
            if (image.retrace == keyRetrace + 1) lastFrame.assign(screen, screen + screenBytes);
            if (image.retrace <= keyRetrace || machine.vga().mode != 0x13) return;
            const unsigned cleared = unsigned(image.retrace - keyRetrace);
            for (unsigned i = 1; i < 160; ++i) {
                const bool clear = i < cleared;
                ASSERT_TRUE(tileEquals(screen, clear ? blackScreen.data() : lastFrame.data(), order[i]))
                    << "retrace " << image.retrace << " tile " << i;
            }
            ASSERT_TRUE(tileEquals(screen, blackScreen.data(), order[0]));
            ASSERT_EQ(machine.vga().dac.entries, paletteAtKey);
        };
        const fixture::Run run = fixture::runShow(show, options);
        ASSERT_EQ(run.outcome.end, pc::RunEnd::Exited);
        EXPECT_EQ(run.outcome.retraces, keyRetrace + 160);
        EXPECT_EQ(uint16_t{run.data().tileIndex}, 160);
        EXPECT_EQ(run.data().tileMode, 1);
    }
}

TEST(TileWipes, ATileNamedTwiceLeavesAnotherOneUntouched) {
    // The opening never reveals the top-left tile; the closing never clears the bottom-right
    // one, which lies clear of the scroller's path.
    const uint8_t neverRevealed = tileCode(0, 0), neverCleared = tileCode(9, 15);
    const TileOrder opening = orderNamingATileTwice(neverRevealed);
    const TileOrder closing = orderNamingATileTwice(neverCleared);
    showfile::ShowImage show = fixture::plainShow();
    show.data().openEffect = 3;
    show.data().closeEffect = 3;
    std::copy(opening.begin(), opening.end(), show.data().openTileOrder);
    std::copy(closing.begin(), closing.end(), show.data().closeTileOrder);
    const uint8_t* picture = show.picture().picturePixels;
    std::vector<uint8_t> afterOpening, beforeText;
    fixture::RunOptions options;
    options.keystrokesAt = {{161, fixture::escKeystroke}};
    options.settings = transition_runs::freeBios();
    options.onRetrace = [&](pc::VirtualPc& machine, const pc::ScanOutImage& image) {
        const uint8_t* screen = machine.memory().at(pc::frameMemoryLinear);
        if (image.retrace == 160) afterOpening.assign(screen, screen + screenBytes);
        if (machine.vga().mode == 0x13) beforeText.assign(screen, screen + screenBytes);
    };
    fixture::runShow(show, options);
    ASSERT_EQ(afterOpening.size(), screenBytes);
    for (unsigned row = 0; row < 10; ++row)
        for (unsigned column = 0; column < 16; ++column) {
            const uint8_t code = tileCode(row, column);
            EXPECT_TRUE(tileEquals(afterOpening.data(), code == neverRevealed ? blackScreen.data() : picture, code))
                << "opening, tile " << std::hex << int(code);
            EXPECT_TRUE(tileEquals(beforeText.data(), code == neverCleared ? picture : blackScreen.data(), code))
                << "closing, tile " << std::hex << int(code);
        }
}

// Everything the PC holds outside frameMemory, the tile fields of ShowData, the interrupt
// vectors and the BIOS data area (where keystrokes come and go) stays as it was while a
// wipe runs, however its codes overflow.
void expectOnlyTheScreenChanged(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                                uint32_t tileFieldsLinear) {
    ASSERT_EQ(before.size(), after.size());
    for (uint32_t address = 0x500; address < before.size(); ++address) {
        if (address >= pc::frameMemoryLinear && address < pc::frameMemoryLinear + screenBytes) continue;
        if (address >= tileFieldsLinear && address < tileFieldsLinear + 3) continue;
        ASSERT_EQ(before[address], after[address]) << "address " << std::hex << address;
    }
}

TEST(TileWipes, CodesBelowTheScreenTouchNothingOutsideIt) {
    const TileOrder order = orderWithRowsBelowTheScreen();
    showfile::ShowImage show = fixture::plainShow();
    show.data().openEffect = 3;
    show.data().closeEffect = 3;
    std::copy(order.begin(), order.end(), show.data().openTileOrder);
    std::copy(order.begin(), order.end(), show.data().closeTileOrder);
    // What lies past picturePixels, the stack and beyond, is not zero, so that a tile read
    // from there would show; before the closing, neither is the memory past frameMemory.
    constexpr uint8_t sentinel = 0x5A;
    std::fill(show.image.begin() + pictureBlockImageOffset + pictureBlockBytes, show.image.end(), sentinel);
    show.image.resize(loadImageBytes + 0x4000, sentinel);
    constexpr uint32_t pastTheScreen = pc::frameMemoryLinear + screenBytes;
    constexpr uint64_t keyRetrace = 170;
    std::vector<uint8_t> openingStart, openingEnd, closingStart, closingEnd;
    uint32_t tileFields = 0;
    fixture::RunOptions options;
    options.keystrokesAt = {{keyRetrace, fixture::escKeystroke}};
    options.settings = transition_runs::freeBios();
    options.onRetrace = [&](pc::VirtualPc& machine, const pc::ScanOutImage& image) {
        if (image.retrace == keyRetrace)
            std::fill(machine.memory().at(pastTheScreen), machine.memory().at(0xC0000), sentinel);
        const uint8_t* memory = machine.memory().at(0);
        const std::vector<uint8_t> snapshot(memory, memory + pc::memoryBytes);
        if (image.retrace == 1) openingStart = snapshot;
        if (image.retrace == 160) openingEnd = snapshot;
        if (image.retrace == keyRetrace + 1) closingStart = snapshot;
        if (image.retrace == keyRetrace + 160) closingEnd = snapshot;
    };
    const fixture::Run run = fixture::runShow(show, options);
    tileFields = run.machine->imageLinear() + showDataImageOffset + offsetof(ShowData, tileIndex);
    ASSERT_EQ(run.outcome.retraces, keyRetrace + 160);
    expectOnlyTheScreenChanged(openingStart, openingEnd, tileFields);
    expectOnlyTheScreenChanged(closingStart, closingEnd, tileFields);
    // The mode set cleared video memory beyond the screen, and it stays clear.
    for (uint32_t address = pastTheScreen; address < 0xC0000; ++address)
        ASSERT_EQ(openingEnd[address], 0) << std::hex << address;
    // The valid tiles of the same order were drawn, the bottom-right one to the last byte.
    EXPECT_TRUE(tileEquals(openingEnd.data() + pc::frameMemoryLinear, show.picture().picturePixels, 0x9F));
    EXPECT_EQ(openingEnd[pc::frameMemoryLinear + screenBytes - 1], show.picture().picturePixels[screenBytes - 1]);
    EXPECT_TRUE(tileEquals(closingEnd.data() + pc::frameMemoryLinear, blackScreen.data(), 0x9F));
}

}  // namespace
