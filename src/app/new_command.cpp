// retrace new: a starter project that builds and plays as it stands.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/commands.h"
#include "authoring/project_files.h"
#include "builtin/builtin_show.h"
#include "common/input_error.h"

namespace {

int runNew(const std::string& folder) {
    std::error_code error;
    if (std::filesystem::exists(folder, error) && !std::filesystem::is_empty(folder, error))
        throw InputError(folder, "already exists and is not empty; name a new folder");
    authoring::writeProjectFiles(folder, builtin::builtinProject());
    std::printf(
        "retrace: wrote a show project to %s\n"
        "  edit %s/show.toml and %s/script.txt, then\n"
        "  retrace render %s -o frames     (or: retrace play %s)\n"
        "  retrace build %s -o SHOW.EXE\n",
        folder.c_str(), folder.c_str(), folder.c_str(), folder.c_str(), folder.c_str(), folder.c_str());
    return exitSuccess;
}

}  // namespace

Command addNewCommand(CLI::App& app) {
    auto folder = std::make_shared<std::string>();
    CLI::App* command = app.add_subcommand("new", "write a starter show project that builds and plays as it stands");
    command->add_option("folder", *folder, "the folder to create")->required();
    return {command, [folder] { return runNew(*folder); }};
}
