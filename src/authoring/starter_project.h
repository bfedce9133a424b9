#pragma once
// A starter project around an author's own picture and, if given, font: show.toml, a
// script that cycles the font's ramp, and an end screen with the show's name.
#include <optional>
#include <string>
#include <vector>

#include "authoring/project_files.h"

namespace authoring {

struct AuthorFile {
    std::string extension;  // ".jpg", ".png", ".ttf", ... as the author's file has it
    std::vector<uint8_t> bytes;
};

// `example` is the example project, whose font sheet and glyph map are used where the
// author gives no font. The project is built once here, so a picture or font that
// cannot be used is an InputError before anything is written.
MemoryFiles starterProject(const AuthorFile& picture, const std::optional<AuthorFile>& font,
                           const MemoryFiles& example);

}  // namespace authoring
