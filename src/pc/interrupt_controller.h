#pragma once
// The 8259A programmable interrupt controller of the PC, master only: eight request lines,
// IRQ n raising interrupt vector 8 + n, line 0 the highest priority. A line that requests
// is served once the processor takes the interrupt; from then on it and every line of lower
// priority wait until the handler ends the interrupt (0x20 to port 0x20).
#include <cstdint>
#include <optional>

namespace pc {

constexpr uint8_t keyboardIrq = 1;
constexpr uint8_t irqVectorBase = 8;
constexpr uint8_t nonSpecificEndOfInterrupt = 0x20;
constexpr uint16_t interruptCommandPort = 0x20;
constexpr uint16_t interruptMaskPort = 0x21;

struct InterruptController {
    // Interrupt request, in service and mask registers, bit n for line n.
    uint8_t requests = 0;
    uint8_t inService = 0;
    uint8_t mask = 0;
    // OCW3 chooses which register a read of port 0x20 returns.
    bool readInService = false;

    // An edge on a request line.
    void request(uint8_t line) { requests = static_cast<uint8_t>(requests | 1u << line); }
    // The vector the processor would take now, if its interrupt flag allows.
    std::optional<uint8_t> pendingVector() const;
    // The processor takes the interrupt: the request moves to in service.
    uint8_t acknowledge();

    void writeCommand(uint8_t value);                // port 0x20
    uint8_t readCommand() const;                     // port 0x20
    void writeMask(uint8_t value) { mask = value; }  // port 0x21
    uint8_t readMask() const { return mask; }        // port 0x21
};

}  // namespace pc
