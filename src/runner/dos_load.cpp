// The program's loading, as DOS loads an MZ executable: the image at host::loadSegment,
// relocated, the memory after it uncleared, the PSP below it, the registers at the entry.
#include <algorithm>
#include <stdexcept>

#include "common/input_error.h"
#include "runner/dos_engine.h"
#include "showfile/mz_executable.h"

namespace runner {

namespace {

constexpr uint16_t pspSegment = host::loadSegment - 0x10;

}  // namespace

void DosRunner::Engine::load(std::span<const uint8_t> bytes) {
    showfile::MzExecutable executable;
    try {
        executable = showfile::parseMzExecutable(bytes, "the program");
    } catch (const InputError& error) {
        throw std::invalid_argument(error.what());
    }
    const std::span<const uint8_t> image = executable.image;
    const uint32_t imageLinear = pc::linearAddress(host::loadSegment, 0);
    const uint32_t memoryEnd =
        imageLinear + static_cast<uint32_t>(image.size()) + uint32_t{executable.minimumExtraParagraphs()} * 16;
    if (memoryEnd > pc::frameMemoryLinear) throw std::invalid_argument("the program does not fit below 640 KB");

    uint8_t* memory = pc_.memory().data();
    std::copy(image.begin(), image.end(), memory + imageLinear);
    // DOS hands over the memory after the image as it finds it, not cleared.
    std::fill(memory + imageLinear + image.size(), memory + memoryEnd, unclearedMemoryByte);
    const size_t relocations = executable.relocationCount();
    const size_t table = executable.relocationTableOffset();
    if (table + relocations * 4 > executable.header.size())
        throw std::invalid_argument("the program: broken MZ header: the relocation table lies outside the header");
    for (size_t i = 0; i < relocations; ++i) {
        const uint32_t at =
            imageLinear + pc::linearAddress(executable.word(table + i * 4 + 2), executable.word(table + i * 4));
        pc_.memory().write16(at, static_cast<uint16_t>(pc_.memory().read16(at) + host::loadSegment));
    }
    // The program segment prefix: INT 20h at its start, the top of memory after it.
    const uint32_t psp = pc::linearAddress(pspSegment, 0);
    std::fill(memory + psp, memory + psp + 0x100, 0);
    memory[psp] = 0xCD;
    memory[psp + 1] = 0x20;
    pc_.memory().write16(psp + 2, 0xA000);

    entryCs_ = static_cast<uint16_t>(host::loadSegment + executable.initialCs());
    entryIp_ = executable.initialIp();
    entrySs_ = static_cast<uint16_t>(host::loadSegment + executable.initialSs());
    entrySp_ = executable.initialSp();
    setReg(UC_X86_REG_CS, entryCs_);
    setReg(UC_X86_REG_EIP, entryIp_);
    setReg(UC_X86_REG_SS, entrySs_);
    setReg(UC_X86_REG_DS, pspSegment);
    setReg(UC_X86_REG_ES, pspSegment);
    // The upper halves of the 32-bit registers hold whatever ran before; a program that
    // counts on them being clear must find out here.
    setReg(UC_X86_REG_ESP, 0x5A5A0000u | entrySp_);
    for (int id : {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI, UC_X86_REG_EDI,
                   UC_X86_REG_EBP})
        setReg(id, 0x5A5A0000u);
    setReg(UC_X86_REG_EFLAGS, 0x0202);
}

}  // namespace runner
