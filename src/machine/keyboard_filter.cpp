#include "machine/keyboard_filter.h"

RETRACE_RUN_LOCAL FarAddress previousKeyboardHandler = {0, 0};

namespace {

constexpr uint8_t keyboardVector = 9;
constexpr uint16_t keyboardDataPort = 0x60;
constexpr uint16_t systemControlPort = 0x61;
constexpr uint8_t keyboardAcknowledgeBit = 0x80;
constexpr uint16_t interruptCommandPort = 0x20;
constexpr uint8_t nonSpecificEndOfInterrupt = 0x20;

constexpr uint8_t escPressed = 0x01;
constexpr uint8_t keypadMinusPressed = 0x4A;
constexpr uint8_t keypadPlusPressed = 0x4E;

}  // namespace

bool keyboardFilterPasses(uint8_t scanCode) {
    return scanCode == escPressed || scanCode == keypadMinusPressed || scanCode == keypadPlusPressed;
}

FilterVerdict keyboardFilter() {
    if (keyboardFilterPasses(portIn8(keyboardDataPort))) return FilterVerdict::Pass;
    const uint8_t control = portIn8(systemControlPort);
    portOut8(systemControlPort, static_cast<uint8_t>(control | keyboardAcknowledgeBit));
    portOut8(systemControlPort, control);
    portOut8(interruptCommandPort, nonSpecificEndOfInterrupt);
    return FilterVerdict::Dropped;
}

// With interrupts disabled, so that no keyboard interrupt finds half a vector.
void hookKeyboard() {
    disableInterrupts();
    previousKeyboardHandler = readInterruptVector(keyboardVector);
    writeInterruptVector(keyboardVector, keyboardFilterEntry());
    enableInterrupts();
}

void unhookKeyboard() {
    disableInterrupts();
    writeInterruptVector(keyboardVector, previousKeyboardHandler);
    enableInterrupts();
}
