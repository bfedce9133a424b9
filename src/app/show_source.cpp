#include "app/show_source.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "authoring/project.h"
#include "builtin/builtin_show.h"
#include "common/input_error.h"

namespace {

// A file an author has at hand that is no show: what it is, and what to do with it. Only a
// regular file's first bytes are read; anything else is left to the show file reader.
void refuseOtherKinds(const std::string& argument) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(argument, error)) return;
    unsigned char head[8] = {};
    std::FILE* file = std::fopen(argument.c_str(), "rb");
    if (!file) return;
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    auto starts = [&](const char* bytes, size_t length) {
        return got >= length && std::memcmp(head, bytes, length) == 0;
    };
    const char* picture = starts("\x89PNG", 4)        ? "a PNG picture"
                          : starts("\xFF\xD8\xFF", 3) ? "a JPEG picture"
                          : starts("GIF8", 4)         ? "a GIF picture"
                          : starts("BM", 2)           ? "a BMP picture"
                                                      : nullptr;
    if (picture)
        throw InputError(argument, std::string(picture) +
                                       ", not a show: make a project with `retrace new DIR --picture " + argument +
                                       "`, then play DIR");
    if (starts("\0\1\0\0", 4) || starts("OTTO", 4) || starts("true", 4))
        throw InputError(argument, "a font, not a show: make a project with `retrace new DIR --font " + argument +
                                       "`, then play DIR");
}

}  // namespace

std::string showTitle(const std::string& argument) {
    if (argument.empty() || argument == "builtin") return "retrace: the built-in show";
    return "retrace: " + std::filesystem::path(argument).filename().string();
}

showfile::ShowImage loadShow(const std::string& argument) {
    if (argument.empty() || argument == "builtin") return builtin::builtinShow();
    if (authoring::isProjectFolder(argument)) {
        authoring::BuiltShow built =
            authoring::buildProject(authoring::FolderFiles(authoring::projectFolder(argument)));
        for (const std::string& warning : built.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
        return std::move(built.show);
    }
    refuseOtherKinds(argument);
    return showfile::readShowFile(argument);
}

void printPalettePlan(const authoring::PalettePlan& plan) {
    std::printf("palette plan:\n");
    for (const std::string& line : plan.describe()) std::printf("%s\n", line.c_str());
}
