#include "app/show_source.h"

#include <cstdio>

#include "authoring/project.h"
#include "builtin/builtin_show.h"

showfile::ShowImage loadShow(const std::string& argument) {
    if (argument.empty() || argument == "builtin") return builtin::builtinShow();
    if (authoring::isProjectFolder(argument)) {
        authoring::BuiltShow built = authoring::buildProject(authoring::FolderFiles(argument));
        for (const std::string& warning : built.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
        return std::move(built.show);
    }
    return showfile::readShowFile(argument);
}

void printPalettePlan(const authoring::PalettePlan& plan) {
    std::printf("palette plan:\n");
    for (const std::string& line : plan.describe()) std::printf("%s\n", line.c_str());
}
