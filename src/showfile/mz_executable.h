#pragma once
// The MZ format of DOS executables, as far as loading one goes: the header, the load image
// it delimits, the entry point, the stack, the memory wanted after the image and the
// relocations.
#include <cstdint>
#include <span>
#include <string>

namespace showfile {

struct MzExecutable {
    // The header as it stands in the file, relocation table included.
    std::span<const uint8_t> header;
    // Everything after the header up to the end the header gives.
    std::span<const uint8_t> image;

    uint16_t word(size_t offset) const;
    uint16_t initialSs() const { return word(0x0E); }
    uint16_t initialSp() const { return word(0x10); }
    uint16_t initialIp() const { return word(0x14); }
    uint16_t initialCs() const { return word(0x16); }
    // Paragraphs the program needs after its image.
    uint16_t minimumExtraParagraphs() const { return word(0x0A); }
    uint16_t relocationCount() const { return word(0x06); }
    uint16_t relocationTableOffset() const { return word(0x18); }
};

// The file's header and load image, in place. The faults are thrown as InputError naming
// `name`.
MzExecutable parseMzExecutable(std::span<const uint8_t> bytes, const std::string& name);

}  // namespace showfile
