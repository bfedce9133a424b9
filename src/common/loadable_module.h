#pragma once
// Parts of the program that need large libraries (FFmpeg's, libwebp, SDL, the x86 emulator)
// are built as modules beside the program, retrace-NAME.so, and loaded on first use, so
// that the commands which never need them start without loading them.
#include <stdexcept>
#include <string>

namespace common {

// A part of the program, or a library it needs, that this machine lacks.
class MissingPart : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The address of `entry` in the module retrace-NAME.so, which is looked for beside the
// program and in ../lib/retrace from there; loaded once a run. Throws std::runtime_error
// naming what needed it (`purpose`, e.g. "writing MP4"), the library that could not be
// loaded and, for the libraries it knows, the Debian package that holds it.
const void* moduleEntry(const std::string& name, const char* entry, const std::string& purpose);

}  // namespace common
