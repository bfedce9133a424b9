// show.toml as anyone might write it, built with the example project's other files. A show
// that builds is written out as a show file, which reads back as the same show.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "authoring/project.h"
#include "authoring/show_check.h"
#include "builtin/builtin_show.h"
#include "common/input_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const authoring::MemoryFiles example = builtin::builtinProject();
    authoring::MemoryFiles files = example;
    files.files[authoring::projectFileName] = std::vector<uint8_t>(data, data + size);
    authoring::BuiltShow built;
    try {
        built = authoring::buildProject(files, size % 2 ? authoring::RuleCheck::Skip : authoring::RuleCheck::Enforce);
    } catch (const InputError&) {
        return 0;
    }
    authoring::checkShow(built.show);
    const std::vector<uint8_t> bytes = showfile::serializeShowFile(built.show);
    const showfile::ShowImage again = showfile::parseShowFile(bytes, "show.exe");
    if (showfile::serializeShowFile(again) != bytes) {
        std::fprintf(stderr, "the built show does not read back as itself\n");
        std::abort();
    }
    return 0;
}
