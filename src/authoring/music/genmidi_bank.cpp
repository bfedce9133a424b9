#include "authoring/music/genmidi_bank.h"

#include <algorithm>
#include <cstring>

#include "common/atomic_file.h"
#include "common/byte_order.h"
#include "common/input_error.h"

namespace authoring {

const char* const defaultBankFiles[2] = {"/usr/share/games/doom/freedoom2.wad", "/usr/share/games/doom/freedoom1.wad"};

namespace {

constexpr char genmidiSignature[] = "#OPL_II#";
constexpr size_t signatureBytes = 8, instrumentBytes = 36, nameBytes = 32;
constexpr size_t genmidiBytes = signatureBytes + genmidiInstruments * (instrumentBytes + nameBytes);
// A WAD is a game's whole data; Freedoom's are about 28 MB.
constexpr FileLimit wadLimit{64 << 20, "a WAD file"};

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
        const std::span<const uint8_t> voice = b.subspan(4, 16);
        BankInstrument& instrument = bank.instruments[i];
        instrument.fixedPitch = littleWord(b, 0) & 0x0001;
        instrument.fixedNote = b[3];
        instrument.modulator = operatorAt(voice.subspan(0, 6));
        instrument.feedback = voice[6];
        instrument.carrier = operatorAt(voice.subspan(7, 6));
        instrument.noteOffset = static_cast<int16_t>(littleWord(voice, 14));
        const char* text =
            reinterpret_cast<const char*>(bytes.data() + signatureBytes + genmidiInstruments * instrumentBytes) +
            i * nameBytes;
        instrument.name.assign(text, strnlen(text, nameBytes));
    }
    return bank;
}

// A WAD: "IWAD" or "PWAD", the number of lumps, the directory's offset; the directory's
// entries are a lump's offset, its size and its name in 8 bytes padded with NULs.
InstrumentBank readWad(std::span<const uint8_t> bytes, const std::string& name) {
    if (bytes.size() < 12) throw InputError(name, "a WAD file cut short: its header needs 12 bytes");
    const uint32_t lumps = littleLong(bytes, 4), directory = littleLong(bytes, 8);
    if (directory > bytes.size() || lumps > (bytes.size() - directory) / 16)
        throw InputError(name, "a WAD whose directory of " + std::to_string(lumps) + " lumps at byte " +
                                   std::to_string(directory) + " lies past the file's end");
    for (uint32_t i = 0; i < lumps; ++i) {
        const size_t entry = directory + size_t{i} * 16;
        if (std::memcmp(bytes.data() + entry + 8, "GENMIDI\0", 8) != 0) continue;
        const uint32_t offset = littleLong(bytes, entry), size = littleLong(bytes, entry + 4);
        if (offset > bytes.size() || size > bytes.size() - offset)
            throw InputError(name, "the WAD's GENMIDI lump lies past the file's end");
        const std::span<const uint8_t> lump = bytes.subspan(offset, size);
        if (!startsWith(lump, genmidiSignature, signatureBytes))
            throw InputError(name, "the WAD's GENMIDI lump does not start with #OPL_II#");
        return readGenmidi(lump, name + " (GENMIDI)");
    }
    throw InputError(name, "a WAD without a GENMIDI lump: it holds no OPL instrument bank");
}

}  // namespace

InstrumentBank readInstrumentBank(std::span<const uint8_t> bytes, const std::string& name) {
    if (startsWith(bytes, genmidiSignature, signatureBytes)) return readGenmidi(bytes, name);
    if (startsWith(bytes, "IWAD", 4) || startsWith(bytes, "PWAD", 4)) return readWad(bytes, name);
    throw InputError(name, "not an instrument bank: neither a GENMIDI lump or .op2 file (#OPL_II#) nor a WAD");
}

InstrumentBank defaultInstrumentBank(std::span<const char* const> files) {
    for (const char* file : files) {
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error)) return readInstrumentBank(readWholeFile(file, wadLimit), file);
    }
    throw InputError(std::string("no instrument bank for the MIDI tune: install Debian's freedoom package, whose ") +
                     defaultBankFiles[0] + " holds the General MIDI bank retrace uses, or name one with bank = \"FILE\"");
}

}  // namespace authoring
