// PIT channel 0, the BIOS's tick and the OPL2's timers, driven through their ports as a
// DOS program drives them.
#include <gtest/gtest.h>

#include "pc/bios_timer.h"
#include "pc/timing.h"
#include "pc/virtual_pc.h"

namespace {

uint64_t secondsInDots(uint64_t seconds) {
    return seconds * pc::dotsPerSecond;
}

// With vector 8 the BIOS's, every period of channel 0 is one tick of the BIOS's count.
TEST(Pit, Channel0RaisesIrq0OnceAPeriodAtTheRateTheProgramSets) {
    struct Row {
        const char* name;
        // The control word and the divisor written, or none: the BIOS's own setting.
        int control;
        uint16_t divisor;
        uint32_t ticksIn10Seconds;
    };
    const Row rows[] = {
        {"as the BIOS left it", -1, 0, 182},    // 10 s * 1193182 / 65536 = 182.07
        {"mode 3 at 65536", 0x36, 0, 182},      //
        {"mode 2 at 1193", 0x34, 1193, 10001},  // 10 s * 1193182 / 1193 = 10001.5
        {"mode 3 at 11932", 0x36, 11932, 999},  // 99.998 Hz
        {"mode 7 is mode 3", 0x3E, 11932, 999}, {"mode 0 is not modelled", 0x30, 1193, 0},
    };
    for (const Row& row : rows) {
        pc::VirtualPc pc;
        if (row.control >= 0) {
            pc.out8(pc::pitControlPort, static_cast<uint8_t>(row.control));
            pc.out8(pc::pitChannel0Port, static_cast<uint8_t>(row.divisor));
            pc.out8(pc::pitChannel0Port, static_cast<uint8_t>(row.divisor >> 8));
        }
        const uint32_t before = pc::biosTickCount(pc.memory());
        pc.runUntilDot(pc.dots() + secondsInDots(10));
        EXPECT_EQ(pc::biosTickCount(pc.memory()) - before, row.ticksIn10Seconds) << row.name;
        EXPECT_EQ(pc.interruptController().inService, 0) << row.name << ": the BIOS ended each interrupt";
    }
}

TEST(Pit, ACountHalfWrittenStopsTheChannelAndTheLatchReadsTheCount) {
    pc::VirtualPc pc;
    pc.out8(pc::pitControlPort, 0x34);
    pc.out8(pc::pitChannel0Port, 0xA9);
    pc.runUntilDot(secondsInDots(1));
    EXPECT_EQ(pc::biosTickCount(pc.memory()), 0u) << "no interrupt before the high byte";
    pc.out8(pc::pitChannel0Port, 0x04);  // 1193
    const uint64_t loaded = pc.dots();
    // A quarter of the period later: 1193 - 298 clocks left.
    pc.runUntilDot(loaded + 298 * pc::pitDotsNumerator / pc::pitDotsDenominator + 1);
    pc.out8(pc::pitControlPort, 0x00);
    const uint8_t low = pc.in8(pc::pitChannel0Port);
    const uint8_t high = pc.in8(pc::pitChannel0Port);
    EXPECT_EQ(low | high << 8, 1193 - 298);
    EXPECT_EQ(pc.pit().nextInterruptDot(), loaded + (1193 * pc::pitDotsNumerator + 524) / 525);
}

TEST(BiosTimer, TheCountPassesMidnightAndSetsTheFlag) {
    pc::VirtualPc pc;
    pc.memory().write16(pc::biosTickCountLinear, static_cast<uint16_t>(pc::biosTicksPerDay - 1));
    pc.memory().write16(pc::biosTickCountLinear + 2, static_cast<uint16_t>((pc::biosTicksPerDay - 1) >> 16));
    pc.runUntilDot(pc.pit().nextInterruptDot());
    EXPECT_EQ(pc::biosTickCount(pc.memory()), 0u);
    EXPECT_EQ(pc.memory().read8(pc::biosMidnightFlagLinear), 1);
}

uint8_t oplStatus(pc::VirtualPc& pc) {
    return pc.in8(pc::oplIndexPort);
}

void oplWrite(pc::VirtualPc& pc, uint8_t index, uint8_t value) {
    pc.out8(pc::oplIndexPort, index);
    pc.out8(pc::oplDataPort, value);
}

// The detection every AdLib program makes, step by step, and what each step reads.
TEST(Opl2, TheTimerTestFindsTheCardAndNothingWithout) {
    for (const bool card : {true, false}) {
        pc::PcSettings settings;
        settings.oplCard = card;
        pc::VirtualPc pc(settings);
        pc::OplWriteLog log;
        pc.setOplRecorder(&log);
        oplWrite(pc, 0x04, 0x60);
        oplWrite(pc, 0x04, 0x80);
        EXPECT_EQ(oplStatus(pc) & 0xE0, card ? 0x00 : 0xE0);
        oplWrite(pc, 0x02, 0xFF);
        oplWrite(pc, 0x04, 0x21);
        pc.runUntilDot(pc.dots() + pc::dotsFromMicroseconds(79));
        EXPECT_EQ(oplStatus(pc) & 0xE0, card ? 0x00 : 0xE0) << "timer 1 overflows after 80 us";
        pc.runUntilDot(pc.dots() + pc::dotsFromMicroseconds(2));
        EXPECT_EQ(oplStatus(pc) & 0xE0, card ? 0xC0 : 0xE0) << "timer 1's flag and the interrupt flag";
        oplWrite(pc, 0x04, 0x60);
        EXPECT_EQ(oplStatus(pc) & 0xE0, card ? 0xC0 : 0xE0) << "stopping the timers leaves the flags";
        oplWrite(pc, 0x04, 0x80);
        EXPECT_EQ(oplStatus(pc) & 0xE0, card ? 0x00 : 0xE0);
        EXPECT_EQ(log.writes.size(), card ? 6u : 0u);
    }
}

TEST(Opl2, AMaskedTimerSetsNoFlagAndTimer2CountsIn320Microseconds) {
    pc::VirtualPc pc;
    oplWrite(pc, 0x02, 0x00);
    oplWrite(pc, 0x03, 0xFE);  // two ticks: 640 us
    oplWrite(pc, 0x04, 0x43);  // both started, timer 1 masked
    pc.runUntilDot(pc.dots() + pc::dotsFromMicroseconds(639));
    EXPECT_EQ(oplStatus(pc) & 0xE0, 0x00);
    pc.runUntilDot(pc.dots() + pc::dotsFromMicroseconds(300 * 80));
    EXPECT_EQ(oplStatus(pc) & 0xE0, 0xA0) << "timer 2 alone, long after timer 1 overflowed";
}

TEST(Opl2, EveryDataWriteIsRecordedWithItsDot) {
    pc::VirtualPc pc;
    pc::OplWriteLog log;
    pc.setOplRecorder(&log);
    oplWrite(pc, 0xA0, 0x41);
    pc.runUntilDot(1000);
    pc.out8(pc::oplIndexPort, 0xB0);
    pc.runUntilDot(2000);
    pc.out8(pc::oplDataPort, 0x32);
    pc.out8(pc::oplDataPort, 0x12);  // the index stays
    EXPECT_EQ(log.writes, (std::vector<pc::OplWrite>{{0, 0xA0, 0x41}, {2000, 0xB0, 0x32}, {2000, 0xB0, 0x12}}));
    EXPECT_EQ(pc.opl().registers[0xB0], 0x12);
}

}  // namespace
