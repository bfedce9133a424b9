#pragma once
// The show retrace plays when none is named: the example project in examples/harbour,
// whose files are built into the program and built into a show when it is asked for.
#include "authoring/project_files.h"
#include "showfile/show_file.h"

namespace builtin {

showfile::ShowImage builtinShow();
// The project the built-in show is built from; `retrace new` starts from it.
authoring::MemoryFiles builtinProject();

}  // namespace builtin
