#include "authoring/music/genmidi_bank.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>

#include "common/byte_order.h"
#include "common/input_error.h"

namespace authoring {

const char* const defaultBankFiles[2] = {"/usr/share/games/doom/freedoom2.wad", "/usr/share/games/doom/freedoom1.wad"};

namespace {

constexpr char genmidiSignature[] = "#OPL_II#";
constexpr size_t signatureBytes = 8, instrumentBytes = 36, nameBytes = 32;
constexpr size_t genmidiBytes = signatureBytes + genmidiInstruments * (instrumentBytes + nameBytes);

bool startsWith(std::span<const uint8_t> bytes, const char* text, size_t length) {
    return bytes.size() >= length && std::memcmp(bytes.data(), text, length) == 0;
}

OplOperator operatorAt(std::span<const uint8_t> b) {
    return {b[0], b[1], b[2], b[3], static_cast<uint8_t>(b[4] & 0xC0), static_cast<uint8_t>(b[5] & 0x3F)};
}

InstrumentBank readGenmidi(std::span<const uint8_t> bytes, const std::string& name) {
    if (bytes.size() < genmidiBytes)
        throw InputError(name, "an instrument bank cut short: " + std::to_string(bytes.size()) +
                                   " bytes, a GENMIDI bank is " + std::to_string(genmidiBytes));
    InstrumentBank bank;
    bank.name = name;
    for (unsigned i = 0; i < genmidiInstruments; ++i) {
        const std::span<const uint8_t> b = bytes.subspan(signatureBytes + i * instrumentBytes, instrumentBytes);
        BankInstrument& instrument = bank.instruments[i];
        const uint16_t flags = littleWord(b, 0);
        instrument.fixedPitch = flags & 0x0001;
        instrument.twoVoices = flags & 0x0004;
        instrument.fineTuning = b[2];
        instrument.fixedNote = b[3];
        for (unsigned v = 0; v < 2; ++v) {
            const std::span<const uint8_t> voice = b.subspan(4 + 16 * v, 16);
            instrument.voices[v] = {operatorAt(voice.subspan(0, 6)), operatorAt(voice.subspan(7, 6)), voice[6],
                                    static_cast<int16_t>(littleWord(voice, 14))};
        }
        const char* text =
            reinterpret_cast<const char*>(bytes.data() + signatureBytes + genmidiInstruments * instrumentBytes) +
            i * nameBytes;
        instrument.name.assign(text, strnlen(text, nameBytes));
    }
    return bank;
}

// A WAD: "IWAD" or "PWAD", the number of lumps, the directory's offset; the directory's
// entries are a lump's offset, its size and its name in 8 bytes padded with NULs. A game's
// WAD is its whole data, 28 MB for Freedoom's: only the header, the directory and the lump
// are read, through `readAt`.
using ReadAt = std::function<std::vector<uint8_t>(uint64_t offset, size_t bytes)>;

InstrumentBank readWad(uint64_t fileBytes, const ReadAt& readAt, const std::string& name) {
    if (fileBytes < 12) throw InputError(name, "a WAD file cut short: its header needs 12 bytes");
    const std::vector<uint8_t> header = readAt(0, 12);
    const uint32_t lumps = littleLong(header, 4), directory = littleLong(header, 8);
    if (directory > fileBytes || lumps > (fileBytes - directory) / 16)
        throw InputError(name, "a WAD whose directory of " + std::to_string(lumps) + " lumps at byte " +
                                   std::to_string(directory) + " lies past the file's end");
    const std::vector<uint8_t> entries = readAt(directory, size_t{lumps} * 16);
    for (uint32_t i = 0; i < lumps; ++i) {
        const size_t entry = size_t{i} * 16;
        if (std::memcmp(entries.data() + entry + 8, "GENMIDI\0", 8) != 0) continue;
        const uint32_t offset = littleLong(entries, entry), size = littleLong(entries, entry + 4);
        if (offset > fileBytes || size > fileBytes - offset)
            throw InputError(name, "the WAD's GENMIDI lump lies past the file's end");
        const std::vector<uint8_t> lump = readAt(offset, size);
        if (!startsWith(lump, genmidiSignature, signatureBytes))
            throw InputError(name, "the WAD's GENMIDI lump does not start with #OPL_II#");
        return readGenmidi(lump, name + " (GENMIDI)");
    }
    throw InputError(name, "a WAD without a GENMIDI lump: it holds no OPL instrument bank");
}

}  // namespace

InstrumentBank readInstrumentBank(std::span<const uint8_t> bytes, const std::string& name) {
    if (startsWith(bytes, genmidiSignature, signatureBytes)) return readGenmidi(bytes, name);
    if (startsWith(bytes, "IWAD", 4) || startsWith(bytes, "PWAD", 4))
        return readWad(
            bytes.size(),
            [&](uint64_t offset, size_t count) {
                return std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + count);
            },
            name);
    throw InputError(name, "not an instrument bank: neither a GENMIDI lump or .op2 file (#OPL_II#) nor a WAD");
}

InstrumentBank defaultInstrumentBank(std::span<const char* const> files) {
    for (const char* file : files) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) continue;
        const uint64_t fileBytes = std::filesystem::file_size(file, error);
        std::ifstream in(file, std::ios::binary);
        char signature[4] = {};
        in.read(signature, 4);
        if (error || !in || (std::memcmp(signature, "IWAD", 4) && std::memcmp(signature, "PWAD", 4)))
            throw InputError(file, "not a WAD: no IWAD or PWAD at the start");
        return readWad(
            fileBytes,
            [&](uint64_t offset, size_t count) {
                std::vector<uint8_t> out(count);
                in.seekg(static_cast<std::streamoff>(offset));
                in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(count));
                if (!in) throw InputError(file, "cannot read the WAD's bytes at " + std::to_string(offset));
                return out;
            },
            file);
    }
    throw InputError(std::string("no instrument bank for the MIDI tune: install Debian's freedoom package, whose ") +
                     defaultBankFiles[0] +
                     " holds the General MIDI bank retrace uses, or name one with bank = \"FILE\"");
}

}  // namespace authoring
