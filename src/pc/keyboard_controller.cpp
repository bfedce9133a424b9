#include "pc/keyboard_controller.h"

#include <stdexcept>

#include "pc/interrupt_controller.h"
#include "pc/timing.h"

namespace pc {

namespace {

constexpr uint8_t extendedPrefix = 0xE0;
constexpr uint8_t breakBit = 0x80;
constexpr uint8_t pauseSequence[] = {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
constexpr uint8_t breakSequence[] = {0xE0, 0x46, 0xE0, 0xC6};

constexpr uint16_t leftShift = 0x2A, rightShift = 0x36;
constexpr uint16_t leftCtrl = 0x1D, rightCtrl = 0xE01D;
constexpr uint16_t leftAlt = 0x38, rightAlt = 0xE038;

bool isExtended(uint16_t key) {
    return (key >> 8) == extendedPrefix;
}

// Bit n of the keys-down set for make code n, 0x80 + n for the extended key 0xE0nn.
size_t downIndex(uint16_t key) {
    const uint8_t code = static_cast<uint8_t>(key);
    if (key == pauseKey || !(key >> 8 == 0 || isExtended(key)) || code == 0 || code & breakBit)
        throw std::invalid_argument("not a key: a set-1 make code, 0xE0nn or pauseKey");
    return isExtended(key) ? 0x80u | code : code;
}

// Typematic byte of command 0xF3: bits 5-6 the delay in quarter seconds less one, bits 0-2 and
// 3-4 the period as (8 + A) * 2^B / 240 s.
Typematic typematicFromByte(uint8_t value) {
    const uint32_t a = value & 0x07;
    const uint32_t b = (value >> 3) & 0x03;
    return Typematic{((value >> 5 & 0x03) + 1u) * 250'000u, (8 + a) * (1u << b) * 1'000'000u / 240u};
}

}  // namespace

KeyboardController::KeyboardController(const uint64_t& clockDots, InterruptController& interruptController)
    : clockDots_(clockDots), interruptController_(interruptController) {}

// Pause has no break code, so the keyboard never counts it as down.
bool KeyboardController::keyIsDown(uint16_t key) const {
    return key != pauseKey && down_.test(downIndex(key));
}

void KeyboardController::keyDown(uint16_t key) {
    if (key == pauseKey) {
        // A new key ends the repeats of the one before, even while that stays down.
        repeatingKey_ = 0;
        if (!scanning_) return;
        if (anyDown(leftCtrl, rightCtrl)) {
            for (uint8_t byte : breakSequence) queue(byte);
        } else {
            for (uint8_t byte : pauseSequence) queue(byte);
        }
        return;
    }
    const size_t index = downIndex(key);
    if (down_.test(index)) return;
    down_.set(index);
    if (!scanning_) return;
    if (key == printScreenKey) {
        printScreenForm_ = anyDown(leftAlt, rightAlt) ? PrintScreenForm::SysReq
                           : anyDown(leftShift, rightShift) || anyDown(leftCtrl, rightCtrl)
                               ? PrintScreenForm::Plain
                               : PrintScreenForm::FakeShift;
    }
    queueMake(key);
    startRepeats(key);
}

void KeyboardController::keyUp(uint16_t key) {
    if (key == pauseKey) return;
    const size_t index = downIndex(key);
    if (!down_.test(index)) return;
    down_.reset(index);
    if (repeatingKey_ == key) repeatingKey_ = 0;
    if (scanning_) queueBreak(key);
}

void KeyboardController::sendBytes(std::span<const uint8_t> bytes) {
    for (uint8_t byte : bytes) queue(byte);
}

void KeyboardController::queueMake(uint16_t key) {
    if (key == printScreenKey) {
        switch (printScreenForm_) {
            case PrintScreenForm::SysReq:
                queue(static_cast<uint8_t>(sysReqKey));
                return;
            case PrintScreenForm::FakeShift:
                queue(extendedPrefix);
                queue(static_cast<uint8_t>(leftShift));
                break;
            case PrintScreenForm::Plain:
                break;
        }
    }
    if (isExtended(key)) queue(extendedPrefix);
    queue(static_cast<uint8_t>(key));
}

void KeyboardController::queueBreak(uint16_t key) {
    if (key == printScreenKey && printScreenForm_ == PrintScreenForm::SysReq) {
        queue(static_cast<uint8_t>(sysReqKey | breakBit));
        return;
    }
    if (isExtended(key)) queue(extendedPrefix);
    queue(static_cast<uint8_t>(key | breakBit));
    if (key == printScreenKey && printScreenForm_ == PrintScreenForm::FakeShift) {
        queue(extendedPrefix);
        queue(static_cast<uint8_t>(leftShift | breakBit));
    }
}

void KeyboardController::startRepeats(uint16_t key) {
    repeatingKey_ = key;
    nextRepeatDot_ = clockDots_ + dotsFromMicroseconds(typematic_.delayMicroseconds);
}

uint64_t KeyboardController::nextEventDot() const {
    return repeatingKey_ ? nextRepeatDot_ : UINT64_MAX;
}

void KeyboardController::runRepeatsUntil(uint64_t dot) {
    while (repeatingKey_ && nextRepeatDot_ <= dot) {
        if (scanning_) queueMake(repeatingKey_);
        nextRepeatDot_ += dotsFromMicroseconds(typematic_.periodMicroseconds);
    }
}

void KeyboardController::queue(uint8_t byte) {
    if (heldBack_.size() + 1 < keyboardBufferBytes) {
        heldBack_.push_back(byte);
    } else if (heldBack_.size() + 1 == keyboardBufferBytes) {
        heldBack_.push_back(keyboardOverrun);
    }
    moveNextByteIn();
}

void KeyboardController::moveNextByteIn() {
    if (outputFull_ || systemControl_ & keyboardAcknowledgeBit) return;
    std::deque<uint8_t>& from = replies_.empty() ? heldBack_ : replies_;
    if (from.empty()) return;
    data_ = from.front();
    from.pop_front();
    outputFull_ = true;
    interruptController_.request(keyboardIrq);
}

void KeyboardController::writeSystemControl(uint8_t value) {
    const bool wasSet = systemControl_ & keyboardAcknowledgeBit;
    const bool set = value & keyboardAcknowledgeBit;
    systemControl_ = value;
    if (set && !wasSet) outputFull_ = false;
    if (!set && wasSet) moveNextByteIn();
}

uint8_t KeyboardController::readStatus() const {
    return static_cast<uint8_t>((outputFull_ ? 0x01 : 0x00) | 0x14);
}

void KeyboardController::writeData(uint8_t value) {
    // The keyboard answers a command before it sends any more scan codes.
    auto reply = [this](std::initializer_list<uint8_t> bytes) {
        replies_.insert(replies_.end(), bytes);
        moveNextByteIn();
    };
    if (const uint8_t command = commandAwaitingArgument_) {
        commandAwaitingArgument_ = 0;
        if (command == 0xED) {
            lights_ = value & (scrollLockLight | numLockLight | capsLockLight);
        } else {
            typematic_ = typematicFromByte(value);
        }
        reply({keyboardAck});
        return;
    }
    switch (value) {
        case 0xED:  // set the lights; the mask follows
        case 0xF3:  // set the typematic delay and rate; the byte follows
            commandAwaitingArgument_ = value;
            reply({keyboardAck});
            break;
        case 0xEE:
            reply({keyboardEcho});
            break;
        case 0xF4:  // enable scanning
            scanning_ = true;
            reply({keyboardAck});
            break;
        case 0xF5:  // disable scanning and restore the defaults
        case 0xF6:  // restore the defaults
            scanning_ = value == 0xF6;
            typematic_ = {};
            repeatingKey_ = 0;
            reply({keyboardAck});
            break;
        case 0xFF:  // reset and self test
            typematic_ = {};
            repeatingKey_ = 0;
            lights_ = 0;
            scanning_ = true;
            reply({keyboardAck, keyboardSelfTestPassed});
            break;
        default:
            reply({keyboardResend});
            break;
    }
}

}  // namespace pc
