#pragma once
// The show retrace plays when none is named, generated in code.
#include "authoring/project_files.h"
#include "showfile/show_file.h"

namespace builtin {

showfile::ShowImage builtinShow();
// The project the built-in show is built from; `retrace new` starts from it.
authoring::MemoryFiles builtinProject();

}  // namespace builtin
