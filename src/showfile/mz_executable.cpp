#include "showfile/mz_executable.h"

#include "common/byte_order.h"
#include "common/input_error.h"

namespace showfile {

namespace {

constexpr size_t mzFixedHeaderBytes = 0x1C;
constexpr size_t pageBytes = 512;

}  // namespace

uint16_t MzExecutable::word(size_t offset) const {
    return littleWord(header, offset);
}

MzExecutable parseMzExecutable(std::span<const uint8_t> bytes, const std::string& name) {
    if (bytes.size() < mzFixedHeaderBytes)
        throw InputError(
            name, "not a DOS executable: " + std::to_string(bytes.size()) + " bytes is shorter than an MZ header");
    if (!((bytes[0] == 'M' && bytes[1] == 'Z') || (bytes[0] == 'Z' && bytes[1] == 'M')))
        throw InputError(name, "not a DOS executable: no MZ signature at the start");
    const size_t headerBytes = size_t{littleWord(bytes, 8)} * 16;
    if (headerBytes < mzFixedHeaderBytes)
        throw InputError(name, "broken MZ header: header length " + std::to_string(headerBytes) +
                                   " bytes is shorter than the header itself");
    if (headerBytes > bytes.size())
        throw InputError(name, "broken MZ header: header length " + std::to_string(headerBytes) +
                                   " bytes is longer than the file (" + std::to_string(bytes.size()) + " bytes)");
    const size_t pages = littleWord(bytes, 4);
    const size_t lastPageBytes = littleWord(bytes, 2);
    if (pages == 0) throw InputError(name, "broken MZ header: the file is said to hold no pages");
    const size_t declaredBytes = (pages - 1) * pageBytes + (lastPageBytes == 0 ? pageBytes : lastPageBytes);
    if (declaredBytes > bytes.size())
        throw InputError(name, "truncated: the MZ header says " + std::to_string(declaredBytes) +
                                   " bytes, the file has " + std::to_string(bytes.size()));
    if (declaredBytes < headerBytes)
        throw InputError(name, "broken MZ header: the file is said to end inside its header");
    return MzExecutable{bytes.first(headerBytes), bytes.subspan(headerBytes, declaredBytes - headerBytes)};
}

}  // namespace showfile
