#pragma once
// Small show projects held in memory for the authoring tests.
#include <string>

#include "authoring/indexed_image.h"
#include "authoring/project_files.h"

namespace fixture {

// A 320 x 200 picture in 16 colours (pixel (x, y) has colour (x / 20 + y / 20) % 16) and a
// font sheet in the same palette whose glyphs are 8 x 8 blocks of colour 15 at (8i, 0).
authoring::IndexedImage projectPicture();
authoring::IndexedImage projectSheet();

// show.toml with `toml` as its text, script.txt with `script`, and the two images.
authoring::MemoryFiles smallProject(const std::string& toml, const std::string& script = "HELLO ");

// The [picture], [font] and [script] tables smallProject's files need.
extern const char* const smallProjectBase;

}  // namespace fixture
