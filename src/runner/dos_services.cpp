// The ports and the services the program calls: INT 10h (video), INT 16h (keyboard) and
// INT 21h (DOS), each served by the PC's own BIOS and DOS, in their time.
#include "runner/dos_engine.h"

namespace runner {

void DosRunner::Engine::onInterrupt(uc_engine*, uint32_t number, void* self) {
    Engine& engine = *static_cast<Engine*>(self);
    engine.guarded([&] { engine.interrupt(number); });
}

uint32_t DosRunner::Engine::onIn(uc_engine*, uint32_t port, int size, void* self) {
    Engine& engine = *static_cast<Engine*>(self);
    return engine.guarded([&] { return engine.portIn(port, size); });
}

void DosRunner::Engine::onOut(uc_engine*, uint32_t port, int size, uint32_t value, void* self) {
    Engine& engine = *static_cast<Engine*>(self);
    engine.guarded([&] { engine.portOut(port, size, value); });
}

void DosRunner::Engine::interrupt(uint32_t number) {
    ServiceWindow window(*this);
    clockUp();
    switch (number) {
        case 0x10:
            videoService();
            break;
        case 0x16:
            keyboardService();
            break;
        case 0x21:
            dosService();
            break;
        default:
            stopWithFault("interrupt " + hexDigits(number, 2) + "h, which this PC does not serve,");
            return;
    }
    stopIfOver();
}

void DosRunner::Engine::videoService() {
    const uint16_t ax = static_cast<uint16_t>(reg(UC_X86_REG_AX));
    const uint16_t first = static_cast<uint16_t>(reg(UC_X86_REG_BX));
    const uint16_t count = static_cast<uint16_t>(reg(UC_X86_REG_CX));
    if (ax >> 8 == 0x00) {
        pc_.biosSetVideoMode(static_cast<uint8_t>(ax));
    } else if (ax == 0x1012) {
        BlockServiceCharge charge(*this, count, true);
        pc_.biosSetDacBlock(first, count, linear(UC_X86_REG_ES, UC_X86_REG_DX));
    } else if (ax == 0x1017) {
        const uint32_t table = linear(UC_X86_REG_ES, UC_X86_REG_DX);
        noteWrite(table, uint32_t{count} * 3);
        BlockServiceCharge charge(*this, count, false);
        pc_.biosReadDacBlock(first, count, table);
    } else {
        stopWithFault("INT 10h function AX=" + hexDigits(ax, 4) + "h, which this PC does not serve,");
    }
}

void DosRunner::Engine::keyboardService() {
    const uint8_t function = static_cast<uint8_t>(reg(UC_X86_REG_AX) >> 8);
    if (function == 0x00 && !pc_.biosKeyboard().peekKeystroke()) {
        // The BIOS waits with interrupts enabled until a key arrives: a retrace of time, then
        // the INT again, with the keyboard's interrupts taken in between.
        setReg(UC_X86_REG_EFLAGS, reg(UC_X86_REG_EFLAGS) | interruptFlagBit);
        setReg(UC_X86_REG_EIP, (reg(UC_X86_REG_IP) - 2) & 0xFFFF);
        resumeAfterStop_ = true;
        uc_emu_stop(uc_);
        pc_.runRetraces(1);
    } else if (function == 0x00) {
        setReg(UC_X86_REG_AX, pc_.biosTakeKeystroke());
    } else if (function == 0x01) {
        const bool waiting = pc_.biosKeystrokeWaiting();
        uint32_t flags = reg(UC_X86_REG_EFLAGS) & ~zeroFlagBit;
        if (!waiting) flags |= zeroFlagBit;
        setReg(UC_X86_REG_EFLAGS, flags);
        if (waiting) setReg(UC_X86_REG_AX, pc_.biosKeyboard().peekKeystroke().value_or(0));
    } else {
        stopWithFault("INT 16h function " + hexDigits(function, 2) + "h, which this PC does not serve,");
    }
}

void DosRunner::Engine::dosService() {
    const uint16_t ax = static_cast<uint16_t>(reg(UC_X86_REG_AX));
    if (ax >> 8 == 0x09) {
        pc_.dosWriteString(static_cast<uint16_t>(reg(UC_X86_REG_DS)), static_cast<uint16_t>(reg(UC_X86_REG_DX)));
        setReg(UC_X86_REG_AX, (ax & 0xFF00) | '$');
    } else if (ax >> 8 == 0x4C) {
        pc_.dosExit(static_cast<uint8_t>(ax));
        uc_emu_stop(uc_);
    } else {
        stopWithFault("INT 21h function " + hexDigits(ax >> 8, 2) + "h, which this DOS does not serve,");
    }
}

uint32_t DosRunner::Engine::portIn(uint32_t port, int size) {
    ServiceWindow window(*this);
    clockPortAccess(false);
    clockUp();
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) value |= uint32_t{pc_.in8(static_cast<uint16_t>(port + i))} << (8 * i);
    stopIfOver();
    return value;
}

void DosRunner::Engine::portOut(uint32_t port, int size, uint32_t value) {
    ServiceWindow window(*this);
    clockPortAccess(true);
    clockUp();
    for (int i = 0; i < size; ++i) pc_.out8(static_cast<uint16_t>(port + i), static_cast<uint8_t>(value >> (8 * i)));
    stopIfOver();
}

}  // namespace runner
