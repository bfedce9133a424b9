#include "pc/bios_keyboard.h"

#include "pc/memory.h"

namespace pc {

namespace {

uint16_t nextSlot(uint16_t offset) {
    const uint16_t next = static_cast<uint16_t>(offset + 2);
    return next >= (biosKeyboardBufferEnd - 0x400) ? static_cast<uint16_t>(biosKeyboardBufferStart - 0x400) : next;
}

}  // namespace

// Head and tail are offsets from segment 0x40, as the BIOS keeps them.
void BiosKeyboard::reset() {
    memory_.write16(biosKeyboardHead, biosKeyboardBufferStart - 0x400);
    memory_.write16(biosKeyboardTail, biosKeyboardBufferStart - 0x400);
    memory_.write16(0x480, biosKeyboardBufferStart - 0x400);
    memory_.write16(0x482, biosKeyboardBufferEnd - 0x400);
    memory_.write8(biosShiftFlags, 0);
    memory_.write8(biosKeysDown, 0);
    memory_.write8(biosKeyboardMode, enhancedKeyboard);
    memory_.write8(biosKeyboardLights, 0);
    events_ = {};
}

bool BiosKeyboard::storeKeystroke(uint16_t keystroke) {
    const uint16_t tail = memory_.read16(biosKeyboardTail);
    const uint16_t next = nextSlot(tail);
    if (next == memory_.read16(biosKeyboardHead)) return false;
    memory_.write16(0x400u + tail, keystroke);
    memory_.write16(biosKeyboardTail, next);
    return true;
}

std::optional<uint16_t> BiosKeyboard::peekKeystroke() const {
    const uint16_t head = memory_.read16(biosKeyboardHead);
    if (head == memory_.read16(biosKeyboardTail)) return std::nullopt;
    return memory_.read16(0x400u + head);
}

std::optional<uint16_t> BiosKeyboard::takeKeystroke() {
    const auto keystroke = peekKeystroke();
    if (keystroke) memory_.write16(biosKeyboardHead, nextSlot(memory_.read16(biosKeyboardHead)));
    return keystroke;
}

std::vector<uint16_t> BiosKeyboard::bufferedKeystrokes() const {
    std::vector<uint16_t> keystrokes;
    uint16_t head = memory_.read16(biosKeyboardHead);
    const uint16_t tail = memory_.read16(biosKeyboardTail);
    while (head != tail && keystrokes.size() < 16) {
        keystrokes.push_back(memory_.read16(0x400u + head));
        head = nextSlot(head);
    }
    return keystrokes;
}

}  // namespace pc
