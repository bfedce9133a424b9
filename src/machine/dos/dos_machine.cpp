// The machine services on a real PC in real mode: BIOS and DOS calls through INT, the VGA
// through its ports, and the blocks and video memory through GS, which start-up opened onto
// the whole first megabyte, so that a RETRACE_FAR pointer is a linear address.
#include "machine/machine.h"

extern "C" uint32_t retraceImageLinear;

namespace {

// A real-mode address for a linear one, as a BIOS or DOS call takes it in a segment
// register and a 16-bit register.
struct RealAddress {
    uint16_t segment;
    uint16_t offset;
};

RealAddress realAddress(uint32_t linear, uint32_t preferredBase) {
    if (linear - preferredBase < 0x10000)
        return RealAddress{static_cast<uint16_t>(preferredBase >> 4), static_cast<uint16_t>(linear - preferredBase)};
    return RealAddress{static_cast<uint16_t>(linear >> 4), static_cast<uint16_t>(linear & 0x0F)};
}

template <typename T>
T RETRACE_FAR* linearPointer(uint32_t linear) {
    return reinterpret_cast<T RETRACE_FAR*>(linear);
}

uint32_t linearOf(const volatile uint8_t RETRACE_FAR* pointer) {
    return reinterpret_cast<uint32_t>(pointer);
}

uint32_t showDataLinear() {
    return retraceImageLinear + showDataImageOffset;
}

void dacBlockCall(uint16_t function, uint16_t first, uint16_t count, uint32_t linear) {
    const RealAddress table = realAddress(linear, linear & ~0x0Fu);
    asm volatile(
        "pushw %%es\n\t"
        "movw %w[segment], %%es\n\t"
        "int $0x10\n\t"
        "popw %%es"
        : "+a"(function)
        : "b"(first), "c"(count), "d"(table.offset), [segment] "r"(table.segment)
        : "memory", "cc");
}

}  // namespace

ShowData RETRACE_FAR& showData() {
    return *linearPointer<ShowData>(showDataLinear());
}
const FontSheet RETRACE_FAR& fontSheet() {
    return *linearPointer<const FontSheet>(retraceImageLinear + fontSheetImageOffset);
}
const PictureBlock RETRACE_FAR& pictureBlock() {
    return *linearPointer<const PictureBlock>(retraceImageLinear + pictureBlockImageOffset);
}
uint8_t RETRACE_FAR* frameMemory() {
    return linearPointer<uint8_t>(0xA0000);
}
uint8_t RETRACE_FAR* textMemory() {
    return linearPointer<uint8_t>(0xB8000);
}

uint8_t portIn8(uint16_t port) {
    uint8_t value;
    asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

void portOut8(uint16_t port, uint8_t value) {
    asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

void portOut16(uint16_t port, uint16_t value) {
    asm volatile("outw %w0, %w1" : : "a"(value), "Nd"(port) : "memory");
}

void disableInterrupts() {
    asm volatile("cli" : : : "memory");
}

void enableInterrupts() {
    asm volatile("sti" : : : "memory");
}

FarAddress readInterruptVector(uint8_t vector) {
    const volatile uint16_t RETRACE_FAR* entry = linearPointer<const volatile uint16_t>(vector * 4u);
    return FarAddress{entry[0], entry[1]};
}

void writeInterruptVector(uint8_t vector, FarAddress handler) {
    volatile uint16_t RETRACE_FAR* entry = linearPointer<volatile uint16_t>(vector * 4u);
    entry[0] = handler.offset;
    entry[1] = handler.segment;
}

void biosSetVideoMode(uint8_t mode) {
    uint16_t ax = mode;
    asm volatile("int $0x10" : "+a"(ax) : : "memory", "cc", "bx", "cx", "dx", "si", "di");
}

void biosSetDacBlock(uint16_t first, uint16_t count, const uint8_t RETRACE_FAR* table) {
    dacBlockCall(0x1012, first, count, linearOf(table));
}

void biosReadDacBlock(uint16_t first, uint16_t count, uint8_t RETRACE_FAR* table) {
    dacBlockCall(0x1017, first, count, linearOf(table));
}

bool biosKeystrokeWaiting() {
    uint16_t ax = 0x0100;
    uint8_t waiting;
    asm volatile("int $0x16\n\tsetnz %b1" : "+a"(ax), "=q"(waiting) : : "memory", "cc");
    return waiting;
}

void biosTakeKeystroke() {
    uint16_t ax = 0x0000;
    asm volatile("int $0x16" : "+a"(ax) : : "memory", "cc");
}

void dosWriteString(const uint8_t RETRACE_FAR* text) {
    // DS:DX on the ShowData paragraph, where the exit message lies; the host machine hands
    // DOS the same address, so both see the same 64 KB for the text.
    const RealAddress address = realAddress(linearOf(text), showDataLinear());
    uint16_t ax = 0x0900;
    asm volatile(
        "pushw %%ds\n\t"
        "movw %w[segment], %%ds\n\t"
        "int $0x21\n\t"
        "popw %%ds"
        : "+a"(ax)
        : "d"(address.offset), [segment] "r"(address.segment)
        : "memory", "cc");
}

void dosExit(uint8_t returnCode) {
    const uint16_t ax = static_cast<uint16_t>(0x4C00 | returnCode);
    asm volatile("int $0x21" : : "a"(ax) : "memory");
    __builtin_unreachable();
}
