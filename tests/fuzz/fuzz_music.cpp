// Tunes and banks as a project names them, and music blocks as a show file carries them:
// a MIDI file read and played on the OPL2 through a bank, a bank read, a block opened and
// walked. Each is taken or refused with an InputError; a block that opens is walked to its
// end or its fault within its own bytes.
//
// Input: a first byte choosing the kind (0 MIDI, 1 bank, 2 block), then the file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "authoring/music/genmidi_bank.h"
#include "authoring/music/midi_opl.h"
#include "common/input_error.h"
#include "showfile/show_music.h"

namespace {

// A bank whose every instrument is the same plain sine, enough to play any note.
const authoring::InstrumentBank& plainBank() {
    static const authoring::InstrumentBank bank = [] {
        std::vector<uint8_t> bytes(11908, 0);
        std::memcpy(bytes.data(), "#OPL_II#", 8);
        return authoring::readInstrumentBank(bytes, "bank.op2");
    }();
    return bank;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::span<const uint8_t> file(data + 1, size - 1);
    try {
        switch (data[0] % 3) {
            case 0: {
                const authoring::MidiPlayback playback =
                    authoring::playMidiOnOpl(authoring::readMidiFile(file, "tune.mid"), plainBank(), 100);
                // What the driver wrote must encode into a block that reads back whole.
                if (playback.tune.endTick < 10 * 60 * 1000) {
                    const std::vector<uint8_t> block = authoring::encodeMusicBlock(playback.tune, data[0] & 4);
                    showfile::readMusicBlock(block, "encoded");
                }
                break;
            }
            case 1:
                authoring::readInstrumentBank(file, "bank.op2");
                break;
            default:
                showfile::readMusicBlock(file, "music.rtm");
                break;
        }
    } catch (const InputError&) {
    }
    return 0;
}
