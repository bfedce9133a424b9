#pragma once
// Where a command finds the show it was given.
#include <string>

#include "showfile/show_file.h"

// An empty argument or "builtin" names the built-in show; a folder with show.toml a show
// project, built in memory; anything else a show file.
showfile::ShowImage loadShow(const std::string& argument);
// The title of the window or the page that plays the show the argument names: "retrace: "
// and "the built-in show" or the show's file name.
std::string showTitle(const std::string& argument);

namespace authoring {
struct PalettePlan;
}

// "palette plan:" and a line for each claim and for the picture.
void printPalettePlan(const authoring::PalettePlan& plan);
