// Shows outside the rules run on the virtual PC without touching memory beyond the buffers
// the frames own: scrollBuffer, frameMemory, cyclePalette, the slot table and the reader's
// and copy's working words. Each run's memory is compared before and after.
#include <gtest/gtest.h>

#include <random>

#include "scroller_frames.h"

namespace {

using fixture::setScript;

constexpr uint32_t imageLinear = pc::linearAddress(host::loadSegment, 0);
constexpr uint32_t showDataLinear = imageLinear + showDataImageOffset;
constexpr uint8_t canary = 0xA5;

struct Range {
    uint32_t first, end;
};

constexpr Range fieldRange(size_t offset, size_t size) {
    return {showDataLinear + static_cast<uint32_t>(offset), showDataLinear + static_cast<uint32_t>(offset + size)};
}
#define FIELD(name) fieldRange(offsetof(ShowData, name), sizeof(ShowData::name))

// What a run with OpenCut and no closing may change: the BIOS data area, the keyboard
// vector, the screen, and the working fields of the frames.
std::vector<Range> allowedChanges() {
    return {{0x24, 0x28},
            {0x400, 0x500},
            {pc::frameMemoryLinear, pc::frameMemoryLinear + screenBytes},
            FIELD(scriptPos),
            FIELD(feedCount),
            FIELD(cyclePalette),
            FIELD(scrollBuffer),
            FIELD(cycleCountdown),
            {FIELD(copyFrom).first, FIELD(copyFirst).end},
            {FIELD(cycleTop).first, FIELD(cycleDelay).end},
            FIELD(scrollSpeed)};
}
#undef FIELD

// Runs the show with canaries in the free memory below and above the image and returns the
// first address outside the allowed ranges that changed, or 0.
struct Confined {
    fixture::Run run;
    uint32_t strayAddress = 0;
};

Confined runConfined(const showfile::ShowImage& show, uint64_t retraces) {
    std::vector<uint8_t> before;
    fixture::RunOptions options;
    options.maxRetraces = retraces;
    options.beforeRun = [&](pc::VirtualPc& pc) {
        uint8_t* memory = pc.memory().data();
        std::fill(memory + 0x500, memory + imageLinear, canary);
        std::fill(memory + imageLinear + loadImageBytes, memory + pc::frameMemoryLinear, canary);
        before.assign(memory, memory + pc::memoryBytes);
    };
    Confined result{fixture::runShow(show, options)};
    const uint8_t* after = result.run.pc->memory().data();
    const std::vector<Range> allowed = allowedChanges();
    for (uint32_t a = 0; a < pc::memoryBytes; ++a) {
        if (before[a] == after[a]) continue;
        const bool inAllowed =
            std::any_of(allowed.begin(), allowed.end(), [a](Range r) { return a >= r.first && a < r.end; });
        // The mode set clears all of video memory; beyond the screen the frames never write.
        const bool cleared = a >= pc::frameMemoryLinear && a < 0xC0000 && after[a] == 0;
        if (!inAllowed && !cleared) {
            result.strayAddress = a;
            break;
        }
    }
    return result;
}

std::string describe(uint32_t address) {
    char text[64];
    std::snprintf(text, sizeof text, "stray write at %05X (ShowData offset %X)", address, address - showDataLinear);
    return text;
}

// A plain show whose sheet and band are never colour 0, so that a stray pixel shows.
showfile::ShowImage brightShow() {
    showfile::ShowImage show = fixture::patternedShow();
    for (unsigned i = 0; i < scrollBufferBytes; ++i) show.data().scrollBuffer[i] = static_cast<uint8_t>(1 + i % 250);
    return show;
}

bool rowIsPicture(const fixture::Run& run, const showfile::ShowImage& show, unsigned y) {
    return std::equal(run.frameMemory() + y * screenWidth, run.frameMemory() + (y + 1) * screenWidth,
                      show.picture().picturePixels + y * screenWidth);
}

struct Case {
    const char* name;
    std::function<void(ShowData&)> breakShow;
    std::function<void(const showfile::ShowImage&, const fixture::Run&)> check;
};

TEST(ScrollerConfinement, HandBrokenShows) {
    const std::vector<Case> cases = {
        {"glyphHeight 0: no band, the script is still read", [](ShowData& d) { d.glyphHeight = 0; },
         [](const showfile::ShowImage& show, const fixture::Run& run) {
             EXPECT_TRUE(std::equal(run.frameMemory(), run.frameMemory() + screenBytes, show.picture().picturePixels));
             EXPECT_EQ(uint16_t{run.data().scriptPos}, 0u);
         }},
        {"glyphHeight above 50: 50 rows", [](ShowData& d) { d.glyphHeight = 51; },
         [](const showfile::ShowImage& show, const fixture::Run& run) {
             EXPECT_FALSE(rowIsPicture(run, show, 139));
             EXPECT_TRUE(rowIsPicture(run, show, 140));
         }},
        {"glyphHeight 65535: 50 rows", [](ShowData& d) { d.glyphHeight = 65535; },
         [](const showfile::ShowImage& show, const fixture::Run& run) {
             EXPECT_FALSE(rowIsPicture(run, show, 139));
             EXPECT_TRUE(rowIsPicture(run, show, 140));
         }},
        {"pathWidth 0: nothing drawn", [](ShowData& d) { d.pathWidth = 0; },
         [](const showfile::ShowImage& show, const fixture::Run& run) {
             EXPECT_TRUE(std::equal(run.frameMemory(), run.frameMemory() + screenBytes, show.picture().picturePixels));
         }},
        {"a band longer than scrollBuffer keeps the rows that fit",
         [](ShowData& d) {
             d.pathWidth = 1700;  // (1700 + 17) x 19 > 32000: 18 rows fit
             for (unsigned c = 320; c < 1700; ++c)
                 d.pathColumns[c] = static_cast<uint16_t>(150 * screenWidth + c % 320);
         },
         [](const showfile::ShowImage& show, const fixture::Run& run) {
             EXPECT_FALSE(rowIsPicture(run, show, 90 + 17));
             EXPECT_TRUE(rowIsPicture(run, show, 90 + 18));
         }},
        {"pathWidth beyond ShowData", [](ShowData& d) { d.pathWidth = 40000; }, nullptr},
        {"pathWidth 65535 and glyphWidth 65535", [](ShowData& d) { d.pathWidth = d.glyphWidth = 65535; }, nullptr},
        {"glyphWidth 0: the feed waits for feedCount 255, which speed 2 never reaches",
         [](ShowData& d) { d.glyphWidth = 0; },
         [](const showfile::ShowImage&, const fixture::Run& run) {
             EXPECT_EQ(uint16_t{run.data().scriptPos}, scriptStartPos);
         }},
        {"glyphWidth 300", [](ShowData& d) { d.glyphWidth = 300; }, nullptr},
        {"a glyph rectangle past the sheet's end is fed with colour 0 there",
         [](ShowData& d) {
             d.glyphOffsets['A'] = 63990;
             d.scrollSpeed = 0;
         },
         [](const showfile::ShowImage& show, const fixture::Run& run) {
             const ShowData& d = run.data();
             for (unsigned r = 0; r < 19; ++r)
                 for (unsigned x = 0; x < 17; ++x) {
                     const uint8_t expected = r == 0 && x < 10 ? show.fontSheet().pixels[63990 + x] : 0;
                     ASSERT_EQ(d.scrollBuffer[r * 337 + 320 + x], expected) << r << " " << x;
                 }
         }},
        {"band pixels beyond the screen are not drawn",
         [](ShowData& d) {
             for (unsigned c = 0; c < 320; ++c) d.pathColumns[c] = static_cast<uint16_t>(195 * screenWidth + c);
         },
         [](const showfile::ShowImage& show, const fixture::Run& run) {
             EXPECT_FALSE(rowIsPicture(run, show, 199));
             EXPECT_TRUE(rowIsPicture(run, show, 194));
         }},
        {"a speed at the used length moves nothing", [](ShowData& d) { d.scrollSpeed = 337 * 19; }, nullptr},
        {"a speed of 65535", [](ShowData& d) { d.scrollSpeed = 65535; }, nullptr},
        {"a script of codes only, pushes beyond 20 and pops of none",
         [](ShowData& d) {
             std::fill(std::begin(d.scrollScript), std::end(d.scrollScript), 0);
             for (unsigned i = 0; i + 8 <= scriptBytes; i += 8) {
                 const uint8_t codes[] = {CyclePush, 0, 255, 0, CyclePopRestore, CyclePop, CyclePop, Faster};
                 std::copy(codes, codes + 8, d.scrollScript + i);
             }
             for (unsigned i = 0; i < 30; ++i) d.scrollScript[i * 4] = CyclePush;
         },
         nullptr},
        {"a stored cycleTop and slots that are garbage",
         [](ShowData& d) {
             d.cycleTop = 19;
             for (unsigned s = 0; s < cycleSlots; ++s) {
                 d.cycleStart[s] = static_cast<uint16_t>(700 + s * 7);
                 d.cycleLength[s] = static_cast<uint16_t>(s * 101);
                 d.cycleFirst[s] = static_cast<uint16_t>(s * 4000);
             }
         },
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        showfile::ShowImage show = brightShow();
        c.breakShow(show.data());
        const Confined result = runConfined(show, 40);
        EXPECT_EQ(result.run.outcome.end, pc::RunEnd::Stopped);
        EXPECT_EQ(result.strayAddress, 0u) << describe(result.strayAddress);
        if (c.check) c.check(show, result.run);
    }
}

// Shows with every configuration and working field of the frames drawn at random, from a
// fixed seed, weighted toward the edges of each field's range.
TEST(ScrollerConfinement, FuzzedShows) {
    std::mt19937 random(20261218);
    const auto pick = [&](std::initializer_list<uint32_t> edges) -> uint16_t {
        if (random() % 3 == 0) return static_cast<uint16_t>(random());
        return static_cast<uint16_t>(*(edges.begin() + random() % edges.size()));
    };
    const uint8_t codes[] = {Restart, Faster, Slower, CyclePush, CyclePopRestore, CyclePop, PaletteCopy};
    for (unsigned round = 0; round < 48; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        showfile::ShowImage show = fixture::plainShow();
        ShowData& d = show.data();
        for (uint8_t& pixel : show.fontSheet().pixels) pixel = static_cast<uint8_t>(random() | 1);
        for (uint8_t& byte : d.scrollBuffer) byte = static_cast<uint8_t>(random() | 1);
        d.glyphHeight = pick({0, 1, 19, 50, 51, 65535});
        d.glyphWidth = pick({0, 1, 17, 255, 256, 32000, 65535});
        d.pathWidth = pick({0, 1, 327, 8001, 8002, 32000, 65535});
        d.scrollSpeed = pick({0, 1, 2, 17, 255, 256, 6535, 65535});
        d.scriptPos = pick({scriptStartPos, 0, 3999, 4000});
        for (unsigned c = 0; c < maxPathWidth; ++c) d.pathColumns[c] = pick({0, 63999, 64000, 65535});
        for (unsigned r = 0; r < rowStepCount; ++r) d.rowSteps[r] = pick({0, 320, 319, 65216, 65535});
        for (unsigned b = 0; b < 256; ++b) d.glyphOffsets[b] = pick({0, 319, 63999, 65535});
        const bool withRestart = random() % 2;
        for (unsigned i = 0; i < scriptBytes; ++i) {
            uint8_t byte = random() % 2 ? codes[random() % 7] : static_cast<uint8_t>(random());
            if (!withRestart && byte == Restart) byte = Faster;
            d.scrollScript[i] = byte;
        }
        if (random() % 2) {
            d.cycleTop = pick({noCycle, 0, 19, 20});
            for (unsigned s = 0; s < cycleSlots; ++s) {
                d.cycleFirst[s] = static_cast<uint16_t>(random());
                d.cycleStart[s] = pick({0, 765, 768});
                d.cycleEnd[s] = static_cast<uint16_t>(random());
                d.cycleLength[s] = pick({0, 3, 765, 768});
                d.cycleDelay[s] = pick({0, 1, 65535});
                d.cycleCountdown[s] = pick({0, 1, 65535});
            }
        }
        const Confined result = runConfined(show, 24);
        ASSERT_EQ(result.run.outcome.end, pc::RunEnd::Stopped);
        ASSERT_EQ(result.strayAddress, 0u) << describe(result.strayAddress);
    }
}

}  // namespace
