#include "authoring/music/project_music.h"

#include <cstring>

#include "authoring/music/adlib_recording.h"
#include "authoring/music/genmidi_bank.h"
#include "authoring/music/midi_opl.h"
#include "authoring/text_codec.h"
#include "common/input_error.h"
#include "showfile/show_music.h"

namespace authoring {

namespace {

bool isMusicBlock(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), &musicMagic, 4) == 0;
}

void warn(const TomlContext& context, const std::string& file, const std::string& what) {
    context.warnings->push_back(file + ": warning: " + what);
}

}  // namespace

std::string musicTable(const std::string& name, MusicFileKind kind) {
    const std::string file = tomlString(decodeUtf8(name));
    if (kind == MusicFileKind::Block)
        return "\n[music]\n# The show's music block as it stands: its OPL2 writes, its timer rate and its loop.\n"
               "file = " +
               file + "\n";
    return "\n[music]\n# A MIDI file (played through a General MIDI bank), an AdLib tune AdPlug reads\n"
           "# (RAD, HSC, A2M, D00, IMF, DRO, ...) or a music block; it starts with the show.\n"
           "file = " +
           file +
           "\n"
           "# Start again at the end, or fall silent.\nloop = true\n"
           "# Percent of the tune's amplitude, 1 to 100: each halving is 6 dB quieter.\nvolume = 100\n"
           "# For MIDI, the General MIDI bank: a GENMIDI lump, an .op2 file or a WAD holding\n"
           "# one; without it, the one in Debian's freedoom package.\n# bank = \"genmidi.op2\"\n";
}

std::optional<ProjectMusic> buildProjectMusic(const toml::node* node, const ProjectFiles& files,
                                              const TomlContext& context) {
    if (!node) return std::nullopt;
    if (!node->is_table())
        context.fail(*node, "music: write the tune as a table: [music] with file = \"TUNE.MID\" on the next line");
    TomlSection section(node->as_table(), "music", context);
    const std::optional<std::string> file = section.text("file");
    if (!file) throw InputError(context.file + ": music.file: missing: name the tune");
    const std::optional<bool> loop = section.flag("loop");
    const std::optional<long long> volume = section.integer("volume", 1, 100);
    const std::optional<std::string> bankFile = section.text("bank");

    ProjectMusic music;
    const std::vector<uint8_t> bytes = files.readProjectPath("music.file", *file);
    const std::string name = files.displayName(*file);
    music.source.file = name;
    music.source.fileBytes = bytes.size();
    if (isMusicBlock(bytes)) {
        // A block as a show carries it, as `extract` writes it: taken byte for byte.
        if (volume || bankFile)
            section.fail(volume ? "volume" : "bank", "a music block is taken as it stands; give the tune itself");
        showfile::readMusicBlock(bytes, name);
        music.block = bytes;
        if (loop) {
            MusicHeader header;
            std::memcpy(&header, music.block.data(), sizeof header);
            header.flags = static_cast<uint8_t>(*loop ? header.flags | MusicLoops : header.flags & ~MusicLoops);
            if (!*loop) header.loopOffset = 0;
            std::memcpy(music.block.data(), &header, sizeof header);
            showfile::readMusicBlock(music.block, name + " with loop = " + (*loop ? "true" : "false"));
        }
        music.source.format = "music block";
        return music;
    }
    const unsigned percent = static_cast<unsigned>(volume.value_or(100));
    if (isMidiFile(bytes)) {
        const MidiTune midi = readMidiFile(bytes, name);
        const InstrumentBank bank = bankFile ? readInstrumentBank(files.readProjectPath("music.bank", *bankFile), files.displayName(*bankFile))
                                             : defaultInstrumentBank();
        const MidiPlayback playback = playMidiOnOpl(midi, bank, percent);
        if (playback.drumsUnplayed)
            warn(context, name,
                 std::to_string(playback.drumsUnplayed) +
                     " drum notes outside 35-81, which General MIDI gives no instrument, are not played");
        music.block = encodeMusicBlock(playback.tune, loop.value_or(true));
        music.source.format = "MIDI format " + std::to_string(midi.format) + ", " + std::to_string(midi.tracks) +
                              " track" + (midi.tracks == 1 ? "" : "s");
        music.source.bank = bank.name;
        music.source.notes = playback.notes;
        music.source.mostAtOnce = playback.mostAtOnce;
        // A looping tune of no length would replay at once forever.
        showfile::readMusicBlock(music.block, name);
        return music;
    }
    if (bankFile) section.fail("bank", "an instrument bank is for MIDI tunes; " + name + " brings its own instruments");
    AdlibRecording recording = recordAdlibTune(bytes, *file, files);
    if (recording.secondChipWrites)
        warn(context, name,
             std::to_string(recording.secondChipWrites) +
                 " writes to a second OPL chip (dual OPL2 or OPL3) are left out: the show plays one OPL2");
    if (recording.otherWrites)
        warn(context, name, std::to_string(recording.otherWrites) + " writes to registers an OPL2 lacks are left out");
    if (recording.cutAtLimit)
        warn(context, name,
             "the tune does not end by itself; the first " + std::to_string(int(recordingLimitSeconds / 60)) +
                 " minutes are kept");
    attenuateTune(recording.tune, percent);
    music.block = encodeMusicBlock(recording.tune, loop.value_or(true));
    music.source.format = recording.type;
    showfile::readMusicBlock(music.block, name);
    return music;
}

}  // namespace authoring
