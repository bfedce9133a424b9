#pragma once
// The [music] table of show.toml: a tune turned into the show's music block.
//
//   [music]
//   file = "tune.mid"   # a MIDI file, an AdLib format AdPlug plays, or a music block
//   loop = true         # start again at the end (the default), or fall silent
//   volume = 100        # percent of the tune's amplitude, 1 to 100
//   bank = "bank.op2"   # for MIDI: a GENMIDI lump, an .op2 file or a WAD holding one
#include <toml++/toml.h>

#include <optional>
#include <string>
#include <vector>

#include "authoring/project_files.h"
#include "authoring/toml_section.h"

namespace authoring {

// What the build made of the tune, for `info` and `check`.
struct MusicSource {
    std::string file;  // as messages name it
    size_t fileBytes = 0;
    std::string format;  // "MIDI format 1, 9 tracks", AdPlug's name of the format, "music block"
    std::string bank;    // the instrument bank a MIDI tune was played through
    uint32_t notes = 0, mostAtOnce = 0;
};

struct ProjectMusic {
    std::vector<uint8_t> block;
    MusicSource source;
};

// Absent when the project has no [music] table. Faults are InputError naming the file.
std::optional<ProjectMusic> buildProjectMusic(const toml::node* music, const ProjectFiles& files,
                                              const TomlContext& context);

// The [music] table `retrace new --music` and `extract` write, with comments: for a tune,
// or for a music block taken as it stands.
enum class MusicFileKind { Tune, Block };
std::string musicTable(const std::string& file, MusicFileKind kind);

}  // namespace authoring
