#pragma once
// A show project: show.toml and the files it names, built into a show.
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/music/project_music.h"
#include "authoring/palette_plan.h"
#include "authoring/project_files.h"
#include "show/effect_table.h"  // a project names effects by the labels of their rows
#include "showfile/show_file.h"

namespace authoring {

struct BuiltShow {
    showfile::ShowImage show;
    // "file:line:column: warning: ..." for what the build let pass.
    std::vector<std::string> warnings;
    // Who takes which of the 256 palette entries.
    PalettePlan plan;
    // The tune of [music], when the project has one; its block is show.music.
    std::optional<MusicSource> music;
};

enum class RuleCheck { Enforce, Skip };

// Faults are thrown as InputError naming the file, and the line and column where there is
// one. With RuleCheck::Enforce a show that would break the rules of a show is a fault too.
BuiltShow buildProject(const ProjectFiles& files, RuleCheck rules = RuleCheck::Enforce);

// Whether `path` names a show project: a folder with show.toml, or that show.toml itself.
bool isProjectFolder(const std::filesystem::path& path);
// The folder of the project `path` names: the folder itself, or the folder of its show.toml.
std::filesystem::path projectFolder(const std::filesystem::path& path);

}  // namespace authoring
