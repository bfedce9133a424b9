#pragma once
// --dos-output: how render and play print what the show wrote through DOS.
#include <CLI/CLI.hpp>

#include "render/dos_output_text.h"

void addDosOutputOption(CLI::App* command, render::DosOutputForm& form);
// Raw bytes are for a file or a pipe: on a terminal they could move the cursor, retitle the
// window or worse. Prints why and returns false when standard output is a terminal.
bool dosOutputFormFitsStandardOutput(render::DosOutputForm form);
