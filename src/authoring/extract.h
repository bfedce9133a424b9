#pragma once
// A show taken apart into a project: show.toml, the picture and the font sheet as indexed
// PNG, the script as markup and the end screen as a screen dump. Whatever the readable
// files cannot say (reserved bytes, working fields that differ from their start values, a
// message DOS reads but a text would not give back) goes into show.toml as [[patch]]
// tables, so that the project builds back to the same three blocks, byte for byte. The
// music block, where the show has one, is written as it stands (extractedMusicFile).
#include <string>

#include "authoring/project_files.h"
#include "showfile/show_file.h"

namespace authoring {

constexpr const char* extractedMusicFile = "music.rtm";

MemoryFiles extractProject(const showfile::ShowImage& show, const std::string& from);

}  // namespace authoring
