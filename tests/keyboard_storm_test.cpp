// A storm of random scan codes through a whole run. A second PC, running no program, is fed
// exactly the bytes the filter's rules let through (every byte while the filter is out, the
// three key presses while it is in) and gives up one keystroke where the show takes its one:
// the BIOS of the run must end up exactly like that one.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "machine/keyboard_filter.h"
#include "show_fixture.h"

namespace {

struct Counts {
    unsigned unhookedBytes = 0;
    unsigned hookedBytes = 0;
    unsigned passedBytes = 0;
};

std::vector<uint8_t> biosState(const pc::VirtualPc& pc) {
    const pc::Memory& m = pc.memory();
    return {m.read8(pc::biosShiftFlags),   m.read8(pc::biosKeysDown),       m.read8(pc::biosBreakFlag),
            m.read8(pc::biosKeyboardMode), m.read8(pc::biosKeyboardLights), m.read8(pc::biosPrintScreenStatus),
            m.read8(pc::biosResetFlag)};
}

TEST(KeyboardStorm, RandomScanCodesLeaveTheBiosAsTheFilterRulesPredict) {
    unsigned exited = 0;
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        pc::VirtualPc model;
        Counts counts;
        bool wasHooked = false;
        fixture::RunOptions options{
            .maxRetraces = 500,
            .settings = {.biosCosts = {.modeSetMicroseconds = 1'000'000, .dacBlockNanosecondsPerEntry = 4'000'000}}};
        options.onRetrace = [&](pc::VirtualPc& pc, const pc::ScanOutImage&) {
            const bool hooked = pc.interruptVector(pc::keyboardVector) == host::keyboardFilterAddress;
            if (wasHooked && !hooked) model.biosKeyboard().takeKeystroke();
            wasHooked = hooked;
            std::vector<uint8_t> sent;
            std::vector<uint8_t> seen;
            for (unsigned n = random() % 4; n > 0; --n) {
                // Now and then one of the three that pass, so that shows end at all.
                static constexpr uint8_t passing[] = {0x01, 0x4A, 0x4E};
                const uint8_t byte = random() % 40 == 0 ? passing[random() % 3] : static_cast<uint8_t>(random());
                sent.push_back(byte);
                if (!hooked || keyboardFilterPasses(byte)) seen.push_back(byte);
                (hooked ? counts.hookedBytes : counts.unhookedBytes)++;
                if (hooked && keyboardFilterPasses(byte)) ++counts.passedBytes;
            }
            pc.keyboard().sendBytes(sent);
            model.keyboard().sendBytes(seen);
            model.serviceInterrupts();
        };
        const fixture::Run run = fixture::runShow(fixture::plainShow(), options);
        const pc::BiosKeyboard& bios = run.pc->biosKeyboard();
        EXPECT_EQ(bios.bufferedKeystrokes(), model.biosKeyboard().bufferedKeystrokes());
        EXPECT_EQ(biosState(*run.pc), biosState(model));
        EXPECT_EQ(bios.events(), model.biosKeyboard().events());
        EXPECT_EQ(run.pc->keyboard().lights(), model.keyboard().lights());
        EXPECT_EQ(run.outcome.end == pc::RunEnd::Rebooted, model.runEnd() == pc::RunEnd::Rebooted);
        EXPECT_GT(counts.unhookedBytes, 0u);
        exited += run.outcome.end == pc::RunEnd::Exited;
        if (run.outcome.end == pc::RunEnd::Exited) {
            EXPECT_GT(counts.hookedBytes, counts.passedBytes);
        }
    }
    // Most storms must get through to the end of the show, and so through every phase.
    EXPECT_GT(exited, 12u);
}

}  // namespace
