#pragma once
// The files of the example project, built into the program at build time.
#include <cstddef>

namespace builtin {

struct EmbeddedFile {
    const char* name;
    const unsigned char* bytes;
    size_t size;
};

extern const EmbeddedFile embeddedProjectFiles[];
extern const size_t embeddedProjectFileCount;

}  // namespace builtin
