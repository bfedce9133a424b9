#pragma once
// The show retrace plays when none is named, generated in code.
#include "showfile/show_file.h"

namespace builtin {

showfile::ShowImage builtinShow();

}  // namespace builtin
