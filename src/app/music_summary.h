#pragma once
// What `info` and `check` print about a show's music: the tune's length, its events and
// writes, the bytes, the voices used and the notes dropped.
#include <optional>
#include <string>
#include <vector>

#include "authoring/music/project_music.h"
#include "showfile/show_file.h"

// The lines, each without its line break; "music: none" for a silent show.
std::vector<std::string> musicSummary(const showfile::ShowImage& show,
                                      const std::optional<authoring::MusicSource>& source);
