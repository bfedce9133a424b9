#pragma once
// The keyboard and its controller as the program sees them: a keyboard that sends set-1
// scan codes, makes its own typematic repeats and lights three lamps; a controller that
// presents one byte at a time at port 0x60 and requests IRQ 1 for each.
//
// Front ends drive it with keys:
//   keyDown(key)  the key goes down: its make code is sent, and while it stays down and is
//                 the last key pressed, the make code again after the typematic delay and
//                 then at the typematic rate (500 ms, then 10.9 a second, until the program
//                 sets other values with command 0xF3). A keyDown of a key that is already
//                 down is ignored: the keyboard makes the repeats, not the front end.
//   keyUp(key)    the key comes up: its break code is sent, repeats end.
//   sendBytes(b)  bytes exactly as given, as if the keyboard had sent them (raw scan codes,
//                 replies, error bytes); the keys-down state is not touched.
// A key is its set-1 make code, with 0xE0 in the high byte for the extended keys: 0x01 Esc,
// 0x1C Enter, 0xE01C keypad Enter, 0xE048 Up, 0xE01D right Ctrl, 0xE037 Print Screen. The
// keyboard sends what a 101-key keyboard sends: Print Screen is E0 2A E0 37, or E0 37 while a
// Shift or Ctrl is down, or 54 (SysReq) while an Alt is down; Pause is pauseKey.
//
// The keyboard hands over a byte as soon as the controller's output buffer is free; the
// serial transfer time of the real wire (about a millisecond a byte) is not modelled, so a
// key pressed at a retrace is handled at that moment. The output buffer frees when the
// handler acknowledges the byte with a pulse on bit 7 of port 0x61, as on the PC and XT:
// bit 7 set clears the byte, bit 7 cleared lets the keyboard send the next. Reads of port
// 0x60 return the byte as often as they are made, so a handler can read it again after a
// filter in front of it has read it.
#include <bitset>
#include <cstdint>
#include <deque>
#include <span>

namespace pc {

struct InterruptController;

// Pause: E1 1D 45 E1 9D C5 when it goes down, nothing when it comes up, no repeats. While a
// Ctrl is down the keyboard sends Break instead: E0 46 E0 C6.
constexpr uint16_t pauseKey = 0xE11D;
constexpr uint16_t printScreenKey = 0xE037;
// The SysReq key of the 84-key keyboard; a 101-key keyboard sends the same code for Alt and
// Print Screen.
constexpr uint16_t sysReqKey = 0x0054;

constexpr uint8_t keyboardDataPort = 0x60;
constexpr uint8_t systemControlPort = 0x61;
constexpr uint8_t keyboardStatusPort = 0x64;
constexpr uint8_t keyboardAcknowledgeBit = 0x80;

// Keyboard lamps as command 0xED sets them.
constexpr uint8_t scrollLockLight = 0x01;
constexpr uint8_t numLockLight = 0x02;
constexpr uint8_t capsLockLight = 0x04;

// Replies and error bytes of the keyboard.
constexpr uint8_t keyboardAck = 0xFA;
constexpr uint8_t keyboardResend = 0xFE;
constexpr uint8_t keyboardEcho = 0xEE;
constexpr uint8_t keyboardSelfTestPassed = 0xAA;
constexpr uint8_t keyboardOverrun = 0x00;

// How many bytes the keyboard holds back while the controller's buffer is full; one more is
// lost and the last place says so with an overrun byte.
constexpr size_t keyboardBufferBytes = 16;

struct Typematic {
    uint32_t delayMicroseconds = 500'000;
    uint32_t periodMicroseconds = 91'666;  // 10.9 a second
};

class KeyboardController {
public:
    // The clock is the PC's, in dots; the controller schedules its repeats on it.
    KeyboardController(const uint64_t& clockDots, InterruptController& interruptController);

    void keyDown(uint16_t key);
    void keyUp(uint16_t key);
    void sendBytes(std::span<const uint8_t> bytes);

    bool keyIsDown(uint16_t key) const;
    uint8_t lights() const { return lights_; }
    const Typematic& typematic() const { return typematic_; }
    // Bytes the keyboard still holds, besides the one in the output buffer.
    size_t heldBackBytes() const { return heldBack_.size() + replies_.size(); }
    bool outputBufferFull() const { return outputFull_; }

    // Port 0x60: the byte in the output buffer; a write is a command to the keyboard.
    uint8_t readData() const { return data_; }
    void writeData(uint8_t value);
    // Port 0x64: bit 0 output buffer full, bit 2 system flag, bit 4 keyboard not inhibited.
    uint8_t readStatus() const;
    // Port 0x61: bit 7 the keyboard acknowledge; the other bits are kept as written.
    uint8_t readSystemControl() const { return systemControl_; }
    void writeSystemControl(uint8_t value);

    // The dot of the next repeat, or UINT64_MAX; runRepeatsUntil sends those due by then.
    uint64_t nextEventDot() const;
    void runRepeatsUntil(uint64_t dot);

private:
    void queue(uint8_t byte);
    void queueMake(uint16_t key);
    void queueBreak(uint16_t key);
    void moveNextByteIn();
    void startRepeats(uint16_t key);
    bool anyDown(uint16_t left, uint16_t right) const { return keyIsDown(left) || keyIsDown(right); }

    // What Print Screen sends depends on the modifiers down when it went down.
    enum class PrintScreenForm : uint8_t { FakeShift, Plain, SysReq };

    const uint64_t& clockDots_;
    InterruptController& interruptController_;
    // Keys down: bit n for make code n, bit 0x80 + n for extended key 0xE0nn.
    std::bitset<256> down_;
    uint16_t repeatingKey_ = 0;
    PrintScreenForm printScreenForm_ = PrintScreenForm::FakeShift;
    uint64_t nextRepeatDot_ = UINT64_MAX;
    Typematic typematic_;
    uint8_t lights_ = 0;
    // The command byte waiting for its argument: 0xED lights, 0xF3 typematic, or 0.
    uint8_t commandAwaitingArgument_ = 0;
    bool scanning_ = true;
    std::deque<uint8_t> heldBack_;
    std::deque<uint8_t> replies_;
    uint8_t data_ = 0;
    bool outputFull_ = false;
    uint8_t systemControl_ = 0;
};

}  // namespace pc
