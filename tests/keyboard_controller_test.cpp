// The keyboard, its controller and the interrupt controller, driven through their ports as
// an interrupt handler drives them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pc/timing.h"
#include "pc/virtual_pc.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads every byte the controller presents, acknowledging each as a handler would.
Bytes drain(pc::VirtualPc& pc) {
    Bytes bytes;
    while (pc.keyboard().outputBufferFull() && bytes.size() < 100) {
        bytes.push_back(pc.in8(pc::keyboardDataPort));
        const uint8_t control = pc.in8(pc::systemControlPort);
        pc.out8(pc::systemControlPort, control | pc::keyboardAcknowledgeBit);
        pc.out8(pc::systemControlPort, control);
    }
    return bytes;
}

// A PC whose processor does not take interrupts, so that the test reads the port itself.
struct QuietPc {
    QuietPc() { pc.setInterruptFlag(false); }
    pc::VirtualPc pc;
};

TEST(KeyboardController, KeysSendTheirSet1Codes) {
    struct Case {
        const char* name;
        std::function<void(pc::KeyboardController&)> keys;
        Bytes sent;
    };
    const Case cases[] = {
        {"a down and up", [](auto& k) { k.keyDown(0x1E), k.keyUp(0x1E); }, {0x1E, 0x9E}},
        {"a down twice sends one make", [](auto& k) { k.keyDown(0x1E), k.keyDown(0x1E); }, {0x1E}},
        {"a key up that is not down sends nothing", [](auto& k) { k.keyUp(0x1E); }, {}},
        {"up arrow", [](auto& k) { k.keyDown(0xE048), k.keyUp(0xE048); }, {0xE0, 0x48, 0xE0, 0xC8}},
        {"keypad enter", [](auto& k) { k.keyDown(0xE01C); }, {0xE0, 0x1C}},
        {"pause",
         [](auto& k) { k.keyDown(pc::pauseKey), k.keyUp(pc::pauseKey); },
         {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
        {"ctrl and pause is break",
         [](auto& k) { k.keyDown(0x1D), k.keyDown(pc::pauseKey); },
         {0x1D, 0xE0, 0x46, 0xE0, 0xC6}},
        {"print screen alone",
         [](auto& k) { k.keyDown(pc::printScreenKey), k.keyUp(pc::printScreenKey); },
         {0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA}},
        {"shift and print screen", [](auto& k) { k.keyDown(0x2A), k.keyDown(pc::printScreenKey); }, {0x2A, 0xE0, 0x37}},
        {"alt and print screen is sysreq",
         [](auto& k) { k.keyDown(0x38), k.keyDown(pc::printScreenKey), k.keyUp(pc::printScreenKey), k.keyUp(0x38); },
         {0x38, 0x54, 0xD4, 0xB8}},
        {"raw bytes as they stand",
         [](auto& k) {
             k.sendBytes(Bytes{0xFA, 0x00, 0xE0});
         },
         {0xFA, 0x00, 0xE0}},
        {"the keyboard holds back 16 bytes, the last an overrun", [](auto& k) { k.sendBytes(Bytes(20, 0x1E)); },
         [] {
             Bytes b(16, 0x1E);
             b.push_back(pc::keyboardOverrun);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        QuietPc quiet;
        c.keys(quiet.pc.keyboard());
        EXPECT_EQ(drain(quiet.pc), c.sent) << c.name;
    }
}

TEST(KeyboardController, ABytesStaysUntilItIsAcknowledged) {
    QuietPc quiet;
    pc::VirtualPc& pc = quiet.pc;
    pc.keyboard().keyDown(0x1E);
    pc.keyboard().keyUp(0x1E);
    EXPECT_EQ(pc.in8(pc::keyboardStatusPort) & 0x01, 0x01);
    EXPECT_EQ(pc.in8(pc::keyboardDataPort), 0x1E);
    EXPECT_EQ(pc.in8(pc::keyboardDataPort), 0x1E) << "a second read finds the same byte";
    pc.out8(pc::systemControlPort, 0x83);
    EXPECT_FALSE(pc.keyboard().outputBufferFull()) << "bit 7 set clears the byte";
    EXPECT_EQ(pc.keyboard().heldBackBytes(), 1u) << "and holds the keyboard";
    pc.out8(pc::systemControlPort, 0x03);
    EXPECT_EQ(pc.in8(pc::keyboardDataPort), 0x9E);
    EXPECT_EQ(pc.in8(pc::systemControlPort), 0x03) << "the other bits of port 0x61 stay as written";
}

TEST(KeyboardController, TypematicRepeatsFollowTheVirtualClock) {
    QuietPc quiet;
    pc::VirtualPc& pc = quiet.pc;
    const uint64_t start = pc.dots();
    pc.keyboard().keyDown(0x01);
    std::vector<uint64_t> makes{start};
    drain(pc);
    while (pc.dots() < start + pc::dotsFromMicroseconds(1'000'000)) {
        pc.runUntilDot(std::min(pc.keyboard().nextEventDot(), start + pc::dotsFromMicroseconds(1'000'000)));
        for (uint8_t byte : drain(pc)) {
            EXPECT_EQ(byte, 0x01);
            makes.push_back(pc.dots());
        }
    }
    // 500 ms, then 10.9 a second: makes at 0, 500, 591.7, 683.3, 775, 866.7 and 958.3 ms.
    ASSERT_EQ(makes.size(), 7u);
    EXPECT_NEAR(static_cast<double>(makes[1] - start) / pc::dotsPerSecond, 0.500, 1e-6);
    EXPECT_NEAR(static_cast<double>(makes[6] - makes[1]) / pc::dotsPerSecond / 5, 1 / 10.9, 1e-3);

    // A new key takes the repeats over, although Esc stays down.
    pc.keyboard().keyDown(0x1E);
    pc.runUntilDot(pc.dots() + pc::dotsFromMicroseconds(600'000));
    const Bytes afterA = drain(pc);
    EXPECT_EQ(afterA, (Bytes{0x1E, 0x1E, 0x1E}));
    pc.keyboard().keyUp(0x1E);
    pc.runUntilDot(pc.dots() + pc::dotsFromMicroseconds(600'000));
    EXPECT_EQ(drain(pc), (Bytes{0x9E})) << "no key repeats once the last one pressed is up";
}

TEST(KeyboardController, CommandsSetTheLightsAndTheTypematicRate) {
    QuietPc quiet;
    pc::VirtualPc& pc = quiet.pc;
    for (uint8_t byte : {0xED, 0x05, 0xF3, 0x00, 0xEE, 0x12}) pc.out8(pc::keyboardDataPort, byte);
    EXPECT_EQ(drain(pc), (Bytes{0xFA, 0xFA, 0xFA, 0xFA, 0xEE, 0xFE}));
    EXPECT_EQ(pc.keyboard().lights(), pc::scrollLockLight | pc::capsLockLight);
    // Typematic byte 0: 250 ms, 30 a second.
    EXPECT_EQ(pc.keyboard().typematic().delayMicroseconds, 250'000u);
    EXPECT_EQ(pc.keyboard().typematic().periodMicroseconds, 33'333u);
}

TEST(InterruptController, ALineWaitsForTheEndOfInterruptBeforeItsNextRequest) {
    pc::InterruptController pic;
    pic.request(pc::keyboardIrq);
    ASSERT_EQ(pic.pendingVector(), 9);
    EXPECT_EQ(pic.acknowledge(), 9);
    pic.request(pc::keyboardIrq);
    EXPECT_FALSE(pic.pendingVector()) << "in service: the next request waits";
    pic.request(0);
    EXPECT_EQ(pic.pendingVector(), 8) << "a line of higher priority does not wait";
    EXPECT_EQ(pic.acknowledge(), 8);
    pic.writeCommand(pc::nonSpecificEndOfInterrupt);  // ends line 0, the highest in service
    EXPECT_FALSE(pic.pendingVector()) << "line 1 is still in service";
    pic.writeCommand(pc::nonSpecificEndOfInterrupt);
    EXPECT_EQ(pic.pendingVector(), 9);
    pic.writeMask(0x02);
    EXPECT_FALSE(pic.pendingVector()) << "masked";
}

TEST(InterruptController, InterruptsWaitWhileTheFlagIsClear) {
    pc::VirtualPc pc;
    pc.setInterruptFlag(false);
    pc.keyboard().keyDown(0x1E);
    pc.keyboard().keyUp(0x1E);
    pc.runUntilDot(pc.dots() + pc::dotsPerFrame * 3);
    EXPECT_EQ(pc.interruptsTaken(), 0u);
    EXPECT_TRUE(pc.biosKeyboard().bufferedKeystrokes().empty());
    pc.setInterruptFlag(true);
    EXPECT_EQ(pc.interruptsTaken(), 2u) << "the make and the break, one interrupt each";
    EXPECT_EQ(pc.biosKeyboard().bufferedKeystrokes(), (std::vector<uint16_t>{0x1E61}));
    EXPECT_EQ(pc.interruptController().inService, 0);
}

TEST(InterruptController, VectorNineStartsAtTheBiosHandlerInRom) {
    pc::VirtualPc pc;
    EXPECT_EQ(pc.memory().read16(0x24), 0xE987);
    EXPECT_EQ(pc.memory().read16(0x26), 0xF000);
    pc.setInterruptVector(pc::keyboardVector, {0x1234, 0x5678});
    pc.keyboard().keyDown(0x1E);
    EXPECT_THROW(pc.serviceInterrupts(), std::logic_error) << "no handler lives at 5678:1234";
}

}  // namespace
