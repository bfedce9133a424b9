#pragma once
// The BIOS keyboard buffer in the BIOS data area, as INT 16h reads it: 16 words of
// scan code (high byte) and character (low byte), of which 15 can hold keystrokes.
#include <cstdint>
#include <optional>
#include <vector>

namespace pc {

class Memory;

constexpr uint32_t biosKeyboardHead = 0x41A;
constexpr uint32_t biosKeyboardTail = 0x41C;
constexpr uint32_t biosKeyboardBufferStart = 0x41E;
constexpr uint32_t biosKeyboardBufferEnd = 0x43E;

class BiosKeyboard {
public:
    explicit BiosKeyboard(Memory& memory) : memory_(memory) {}

    void reset();
    // False when the buffer is full; the keystroke is then lost, as the BIOS loses it.
    bool storeKeystroke(uint16_t keystroke);
    std::optional<uint16_t> peekKeystroke() const;
    std::optional<uint16_t> takeKeystroke();
    std::vector<uint16_t> bufferedKeystrokes() const;

private:
    Memory& memory_;
};

}  // namespace pc
