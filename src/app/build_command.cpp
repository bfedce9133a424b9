// retrace build: a show project into a show file.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/commands.h"
#include "authoring/project.h"
#include "common/input_error.h"

namespace {

struct BuildOptions {
    std::string project;
    std::string output;
    bool allowOutside = false;
};

int runBuild(const BuildOptions& options) {
    if (!authoring::isProjectFolder(options.project))
        throw InputError(options.project, "not a show project: no show.toml in it (`retrace new DIR` makes one)");
    const authoring::FolderFiles files(
        options.project, options.allowOutside ? authoring::OutsidePaths::Allow : authoring::OutsidePaths::Refuse);
    const authoring::BuiltShow built = authoring::buildProject(files);
    for (const std::string& warning : built.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
    for (const std::filesystem::path& input : files.filesRead()) {
        std::error_code error;
        if (std::filesystem::equivalent(options.output, input, error))
            throw InputError(options.output,
                             "is one of the project's files (" + input.string() + "); name another file for the show");
    }
    showfile::writeShowFile(options.output, built.show);
    std::fprintf(stderr, "retrace: wrote %s\n", options.output.c_str());
    return exitSuccess;
}

}  // namespace

Command addBuildCommand(CLI::App& app) {
    auto options = std::make_shared<BuildOptions>();
    CLI::App* command = app.add_subcommand("build", "build a show project (a folder with show.toml) into a show file");
    command->add_option("project", options->project, "the project folder")->required();
    command->add_option("-o,--output", options->output, "the show file to write, e.g. SHOW.EXE")->required();
    command->add_flag("--allow-outside", options->allowOutside,
                      "let show.toml name files outside the project folder (for a project of your own)");
    return {command, [options] { return runBuild(*options); }};
}
