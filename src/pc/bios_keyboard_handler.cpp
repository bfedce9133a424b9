// The BIOS's interrupt 9 handler: one byte from port 0x60 per interrupt.
#include "pc/bios_keyboard.h"
#include "pc/bios_keystroke_table.h"
#include "pc/memory.h"
#include "pc/virtual_pc.h"

namespace pc {

namespace {

constexpr uint8_t breakBit = 0x80;
constexpr uint8_t leftShiftCode = 0x2A;
constexpr uint8_t rightShiftCode = 0x36;
constexpr uint8_t ctrlCode = 0x1D;
constexpr uint8_t altCode = 0x38;
constexpr uint8_t capsLockCode = 0x3A;
constexpr uint8_t numLockCode = 0x45;
constexpr uint8_t scrollLockCode = 0x46;
constexpr uint8_t printScreenCode = 0x37;
constexpr uint8_t insertCode = 0x52;
constexpr uint8_t deleteCode = 0x53;
constexpr uint8_t sysReqCode = 0x54;

// The lights as the keyboard numbers them, from the lock bits of 40:17.
uint8_t lightsFor(uint8_t shiftFlags) {
    return static_cast<uint8_t>((shiftFlags & scrollLockOn ? scrollLockLight : 0) |
                                (shiftFlags & numLockOn ? numLockLight : 0) |
                                (shiftFlags & capsLockOn ? capsLockLight : 0));
}

}  // namespace

uint8_t BiosKeyboard::shiftFlags() const {
    return memory_.read8(biosShiftFlags);
}
uint8_t BiosKeyboard::keysDown() const {
    return memory_.read8(biosKeysDown);
}

void BiosKeyboard::update(uint32_t address, uint8_t set, uint8_t clear) {
    memory_.write8(address, static_cast<uint8_t>((memory_.read8(address) & ~clear) | set));
}

void BiosKeyboard::handleInterrupt(VirtualPc& pc) {
    const bool pause = handleByte(pc, pc.in8(keyboardDataPort)) == KeyOutcome::HoldForPause;
    if (!pc.running()) return;  // rebooted
    if (pause) {
        ++events_.pauses;
        update(biosKeysDown, pauseActive, 0);
    }
    const uint8_t control = pc.in8(systemControlPort);
    pc.out8(systemControlPort, control | keyboardAcknowledgeBit);
    pc.out8(systemControlPort, control);
    pc.out8(interruptCommandPort, nonSpecificEndOfInterrupt);
    // The BIOS ends the interrupt first and waits with interrupts enabled, so that the
    // key that ends the pause can come in.
    if (pause) pc.holdWhilePaused();
}

BiosKeyboard::KeyOutcome BiosKeyboard::handleByte(VirtualPc& pc, uint8_t byte) {
    const uint8_t mode = memory_.read8(biosKeyboardMode);
    switch (byte) {
        case 0xE0:
            update(biosKeyboardMode, lastCodeWasE0, lastCodeWasE1);
            return KeyOutcome::Done;
        case 0xE1:
            update(biosKeyboardMode, lastCodeWasE1, lastCodeWasE0);
            return KeyOutcome::Done;
        case keyboardAck:
            update(biosKeyboardLights, acknowledgeReceived, 0);
            return KeyOutcome::Done;
        case keyboardResend:
            update(biosKeyboardLights, resendReceived, 0);
            return KeyOutcome::Done;
        case keyboardOverrun:
        case 0xFF:
            ++events_.beeps;
            return KeyOutcome::Done;
        default:
            break;
    }
    const uint8_t code = byte & static_cast<uint8_t>(~breakBit);
    const bool released = byte & breakBit;
    if (mode & lastCodeWasE1) {
        // Pause sends E1 1D 45 E1 9D C5: the Ctrl in it is no Ctrl, and the 45 no Num Lock.
        if (code == ctrlCode) return KeyOutcome::Done;
        update(biosKeyboardMode, 0, lastCodeWasE1);
        if (code == numLockCode) return !released && !paused() ? KeyOutcome::HoldForPause : KeyOutcome::Done;
    }
    const bool extended = mode & lastCodeWasE0;
    update(biosKeyboardMode, 0, lastCodeWasE0);
    return handleKey(pc, code, extended, released);
}

BiosKeyboard::KeyOutcome BiosKeyboard::handleKey(VirtualPc& pc, uint8_t code, bool extended, bool released) {
    if (handleModifier(code, extended, released)) return KeyOutcome::Done;
    if (released) {
        handleRelease(code, extended);
        return KeyOutcome::Done;
    }
    return handlePress(pc, code, extended);
}

bool BiosKeyboard::handleModifier(uint8_t code, bool extended, bool released) {
    // The 101-key keyboard wraps its gray keys in Shift presses and releases of its own
    // (E0 2A, E0 AA, E0 36, E0 B6): they are no Shift.
    if (extended && (code == leftShiftCode || code == rightShiftCode)) return true;
    switch (code) {
        case leftShiftCode:
            update(biosShiftFlags, released ? 0 : leftShiftDown, released ? leftShiftDown : 0);
            return true;
        case rightShiftCode:
            update(biosShiftFlags, released ? 0 : rightShiftDown, released ? rightShiftDown : 0);
            return true;
        case ctrlCode:
        case altCode: {
            // Each side has its bit (the left in 40:18, the right in 40:96); 40:17 has the
            // key down on either.
            const uint8_t sideBit =
                code == ctrlCode ? (extended ? rightCtrlDown : leftCtrlDown) : (extended ? rightAltDown : leftAltDown);
            const uint32_t sideAddress = extended ? biosKeyboardMode : biosKeysDown;
            update(sideAddress, released ? 0 : sideBit, released ? sideBit : 0);
            const uint8_t leftBit = code == ctrlCode ? leftCtrlDown : leftAltDown;
            const uint8_t rightBit = code == ctrlCode ? rightCtrlDown : rightAltDown;
            const bool either = (keysDown() & leftBit) || (memory_.read8(biosKeyboardMode) & rightBit);
            const uint8_t flag = code == ctrlCode ? ctrlDown : altDown;
            update(biosShiftFlags, either ? flag : 0, either ? 0 : flag);
            return true;
        }
        default:
            return false;
    }
}

void BiosKeyboard::handleRelease(uint8_t code, bool extended) {
    if (code == capsLockCode) update(biosKeysDown, 0, capsLockDown);
    if (code == numLockCode) update(biosKeysDown, 0, numLockDown);
    if (code == scrollLockCode) update(biosKeysDown, 0, scrollLockDown);
    if (code == insertCode) update(biosKeysDown, 0, insertDown);
    if (code == sysReqCode && !extended && keysDown() & sysReqDown) {
        update(biosKeysDown, 0, sysReqDown);
        ++events_.sysReqReleases;
    }
}

BiosKeyboard::KeyOutcome BiosKeyboard::handlePress(VirtualPc& pc, uint8_t code, bool extended) {
    const uint8_t flags = shiftFlags();
    if (const std::optional<KeyOutcome> outcome = handleLockPress(pc, code, extended, flags)) return *outcome;
    if (paused()) {
        // Any other key ends the pause, and is gone with it.
        update(biosKeysDown, 0, pauseActive);
        return KeyOutcome::Done;
    }
    if (handleSystemPress(pc, code, extended, flags)) return KeyOutcome::Done;
    if (code == insertCode && (extended || !(flags & numLockOn) == !(flags & (leftShiftDown | rightShiftDown)))) {
        if (keysDown() & insertDown) return KeyOutcome::Done;  // a repeat does not toggle again
        update(biosKeysDown, insertDown, 0);
        update(biosShiftFlags, static_cast<uint8_t>(~flags & insertOn), static_cast<uint8_t>(flags & insertOn));
    }
    storeTranslated(code, extended);
    return KeyOutcome::Done;
}

std::optional<BiosKeyboard::KeyOutcome> BiosKeyboard::handleLockPress(VirtualPc& pc, uint8_t code, bool extended,
                                                                      uint8_t flags) {
    // Ctrl with Num Lock is the 84-key keyboard's Pause; with Scroll Lock its Break, which the
    // 101-key keyboard sends as E0 46.
    if (flags & ctrlDown && code == numLockCode && !extended)
        return paused() ? KeyOutcome::Done : KeyOutcome::HoldForPause;
    if (flags & ctrlDown && code == scrollLockCode) {
        ctrlBreak();
        return KeyOutcome::Done;
    }
    if (extended) return std::nullopt;
    if (code == capsLockCode) {
        toggleLock(pc, capsLockOn, capsLockDown);
        return KeyOutcome::Done;
    }
    if (code == numLockCode) {
        toggleLock(pc, numLockOn, numLockDown);
        return KeyOutcome::Done;
    }
    if (code == scrollLockCode) {
        toggleLock(pc, scrollLockOn, scrollLockDown);
        return KeyOutcome::Done;
    }
    return std::nullopt;
}

bool BiosKeyboard::handleSystemPress(VirtualPc& pc, uint8_t code, bool extended, uint8_t flags) {
    if (flags & ctrlDown && flags & altDown && code == deleteCode) {
        memory_.write16(biosResetFlag, 0x1234);
        pc.reboot();
        return true;
    }
    if (code == sysReqCode && !extended) {
        if (!(keysDown() & sysReqDown)) {
            update(biosKeysDown, sysReqDown, 0);
            ++events_.sysReqPresses;
        }
        return true;
    }
    if (code == printScreenCode && extended) {
        // INT 5 prints the screen; with no printer attached it ends in failure.
        ++events_.printScreens;
        memory_.write8(biosPrintScreenStatus, 0xFF);
        return true;
    }
    return false;
}

void BiosKeyboard::toggleLock(VirtualPc& pc, uint8_t onBit, uint8_t downBit) {
    // A lock toggles when it goes down, not on its repeats.
    if (keysDown() & downBit) return;
    update(biosKeysDown, downBit, 0);
    const uint8_t flags = shiftFlags() ^ onBit;
    memory_.write8(biosShiftFlags, flags);
    const uint8_t lights = lightsFor(flags);
    memory_.write8(biosKeyboardLights,
                   static_cast<uint8_t>((memory_.read8(biosKeyboardLights) & ~0x07 & ~acknowledgeReceived) | lights));
    pc.out8(keyboardDataPort, 0xED);
    pc.out8(keyboardDataPort, lights);
}

void BiosKeyboard::ctrlBreak() {
    ++events_.ctrlBreaks;
    update(biosKeysDown, 0, pauseActive);
    memory_.write16(biosKeyboardHead, memory_.read16(biosKeyboardTail));
    update(biosBreakFlag, 0x80, 0);
    // INT 1Bh runs here (DOS notes the break); then the BIOS leaves an empty keystroke.
    storeKeystroke(0x0000);
}

void BiosKeyboard::storeTranslated(uint8_t code, bool extended) {
    const uint16_t keystroke = translateKeystroke(code, extended, shiftFlags());
    if (keystroke && !storeKeystroke(keystroke)) ++events_.beeps;
}

}  // namespace pc
