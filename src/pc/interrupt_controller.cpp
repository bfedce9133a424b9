#include "pc/interrupt_controller.h"

namespace pc {

namespace {

// The line of highest priority among the bits set, line 0 first.
std::optional<uint8_t> highestLine(uint8_t bits) {
    for (uint8_t line = 0; line < 8; ++line)
        if (bits & 1u << line) return line;
    return std::nullopt;
}

}  // namespace

std::optional<uint8_t> InterruptController::pendingVector() const {
    const auto line = highestLine(static_cast<uint8_t>(requests & ~mask));
    if (!line) return std::nullopt;
    // A line in service blocks itself and every line below it until its end of interrupt.
    const auto serving = highestLine(inService);
    if (serving && *serving <= *line) return std::nullopt;
    return static_cast<uint8_t>(irqVectorBase + *line);
}

uint8_t InterruptController::acknowledge() {
    const uint8_t vector = *pendingVector();
    const uint8_t bit = static_cast<uint8_t>(1u << (vector - irqVectorBase));
    requests = static_cast<uint8_t>(requests & ~bit);
    inService = static_cast<uint8_t>(inService | bit);
    return vector;
}

void InterruptController::writeCommand(uint8_t value) {
    if ((value & 0x18) == 0x08) {
        // OCW3: bit 1 set selects a register for reads, bit 0 which one.
        if (value & 0x02) readInService = value & 0x01;
        return;
    }
    if ((value & 0x18) != 0x00) return;  // ICW1: the BIOS's setup stays as it is
    // OCW2: 0x20 ends the highest-priority interrupt in service, 0x60 + n ends line n.
    if (value == nonSpecificEndOfInterrupt) {
        if (const auto line = highestLine(inService)) inService = static_cast<uint8_t>(inService & ~(1u << *line));
    } else if ((value & 0xF8) == 0x60) {
        inService = static_cast<uint8_t>(inService & ~(1u << (value & 7)));
    }
}

uint8_t InterruptController::readCommand() const {
    return readInService ? inService : requests;
}

}  // namespace pc
