#pragma once
// The BIOS's keyboard: its interrupt 9 handler, which turns the scan codes of port 0x60 into
// keystrokes, shift state and lock toggles, and the buffer in the BIOS data area as INT 16h
// reads it: 16 words of scan code (high byte) and character (low byte), of which 15 can hold
// keystrokes. All of its state lies in the BIOS data area, where programs of the time read it.
#include <cstdint>
#include <optional>
#include <vector>

namespace pc {

class Memory;
class VirtualPc;

constexpr uint32_t biosKeyboardHead = 0x41A;
constexpr uint32_t biosKeyboardTail = 0x41C;
constexpr uint32_t biosKeyboardBufferStart = 0x41E;
constexpr uint32_t biosKeyboardBufferEnd = 0x43E;

// 40:17, the shift flags.
constexpr uint32_t biosShiftFlags = 0x417;
constexpr uint8_t rightShiftDown = 0x01;
constexpr uint8_t leftShiftDown = 0x02;
constexpr uint8_t ctrlDown = 0x04;
constexpr uint8_t altDown = 0x08;
constexpr uint8_t scrollLockOn = 0x10;
constexpr uint8_t numLockOn = 0x20;
constexpr uint8_t capsLockOn = 0x40;
constexpr uint8_t insertOn = 0x80;
// 40:18, the keys held down.
constexpr uint32_t biosKeysDown = 0x418;
constexpr uint8_t leftCtrlDown = 0x01;
constexpr uint8_t leftAltDown = 0x02;
constexpr uint8_t sysReqDown = 0x04;
constexpr uint8_t pauseActive = 0x08;
constexpr uint8_t scrollLockDown = 0x10;
constexpr uint8_t numLockDown = 0x20;
constexpr uint8_t capsLockDown = 0x40;
constexpr uint8_t insertDown = 0x80;
// 40:71 bit 7: Ctrl-Break was pressed. 40:72: 0x1234 asks the reboot for a warm start.
constexpr uint32_t biosBreakFlag = 0x471;
constexpr uint32_t biosResetFlag = 0x472;
// 40:96, the enhanced keyboard's state.
constexpr uint32_t biosKeyboardMode = 0x496;
constexpr uint8_t lastCodeWasE1 = 0x01;
constexpr uint8_t lastCodeWasE0 = 0x02;
constexpr uint8_t rightCtrlDown = 0x04;
constexpr uint8_t rightAltDown = 0x08;
constexpr uint8_t enhancedKeyboard = 0x10;
// 40:97: bits 0-2 the lights as last sent, bit 4 an acknowledge came, bit 5 a resend.
constexpr uint32_t biosKeyboardLights = 0x497;
constexpr uint8_t acknowledgeReceived = 0x10;
constexpr uint8_t resendReceived = 0x20;
// 50:00, the print-screen status: 0 done, 1 printing, 0xFF failed.
constexpr uint32_t biosPrintScreenStatus = 0x500;

// What the BIOS did besides storing keystrokes: the services it called and its beeps.
struct BiosKeyboardEvents {
    unsigned printScreens = 0;    // INT 5
    unsigned ctrlBreaks = 0;      // INT 1Bh
    unsigned sysReqPresses = 0;   // INT 15h function 85h, AL 0
    unsigned sysReqReleases = 0;  // INT 15h function 85h, AL 1
    unsigned pauses = 0;
    unsigned beeps = 0;  // buffer full, or an overrun byte from the keyboard
    bool operator==(const BiosKeyboardEvents&) const = default;
};

class BiosKeyboard {
public:
    explicit BiosKeyboard(Memory& memory) : memory_(memory) {}

    void reset();
    // False when the buffer is full; the keystroke is then lost, as the BIOS loses it.
    bool storeKeystroke(uint16_t keystroke);
    std::optional<uint16_t> peekKeystroke() const;
    std::optional<uint16_t> takeKeystroke();
    std::vector<uint16_t> bufferedKeystrokes() const;

    // Interrupt 9, entered at biosKeyboardHandlerAddress.
    void handleInterrupt(VirtualPc& pc);

    uint8_t shiftFlags() const;
    uint8_t keysDown() const;
    bool paused() const { return keysDown() & pauseActive; }
    const BiosKeyboardEvents& events() const { return events_; }

private:
    // What the handler does once a byte has done what it asks: return from the interrupt,
    // or first end it and hold the program until a key ends the pause.
    enum class KeyOutcome : uint8_t { Done, HoldForPause };
    KeyOutcome handleByte(VirtualPc& pc, uint8_t byte);
    KeyOutcome handleKey(VirtualPc& pc, uint8_t code, bool extended, bool released);
    // Shift, Ctrl and Alt, pressed or released: true when the code is one of them.
    bool handleModifier(uint8_t code, bool extended, bool released);
    void handleRelease(uint8_t code, bool extended);
    KeyOutcome handlePress(VirtualPc& pc, uint8_t code, bool extended);
    // Pause, Break and the three locks; none when the key is none of them.
    std::optional<KeyOutcome> handleLockPress(VirtualPc& pc, uint8_t code, bool extended, uint8_t flags);
    // Ctrl-Alt-Del, SysRq and Print Screen, which the BIOS acts on and stores nothing for.
    bool handleSystemPress(VirtualPc& pc, uint8_t code, bool extended, uint8_t flags);
    void storeTranslated(uint8_t code, bool extended);
    void toggleLock(VirtualPc& pc, uint8_t onBit, uint8_t downBit);
    void ctrlBreak();
    void update(uint32_t address, uint8_t set, uint8_t clear);

    Memory& memory_;
    BiosKeyboardEvents events_;
};

}  // namespace pc
