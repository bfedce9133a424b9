// retrace build: a show project into a show file.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/commands.h"
#include "app/output_folder.h"
#include "authoring/project.h"
#include "common/input_error.h"

namespace {

struct BuildOptions {
    std::string project;
    std::string output;
    bool allowOutside = false;
};

// A show file is a DOS program, which DOS runs by its .exe or .com name; a file of another
// name (a device or a pipe aside) is most likely a GIF or a page meant for export.
void refuseNonProgramName(const BuildOptions& options) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(options.output, error);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) return;
    std::string extension = std::filesystem::path(options.output).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".exe" || extension == ".com") return;
    const bool exported = extension == ".gif" || extension == ".mp4" || extension == ".mkv" || extension == ".webp" ||
                          extension == ".html";
    throw InputError(options.output, "a show file is a DOS program: name it with .exe, e.g. SHOW.EXE" +
                                         (exported ? "; `retrace export " + options.project + " -o " + options.output +
                                                         "` writes the show as " + extension.substr(1)
                                                   : std::string()));
}

int runBuild(const BuildOptions& options) {
    if (!authoring::isProjectFolder(options.project))
        throw InputError(options.project, "not a show project: no show.toml in it (`retrace new DIR` makes one)");
    const authoring::FolderFiles files(authoring::projectFolder(options.project), options.allowOutside
                                                                                   ? authoring::OutsidePaths::Allow
                                                                                   : authoring::OutsidePaths::Refuse);
    const authoring::BuiltShow built = authoring::buildProject(files);
    for (const std::string& warning : built.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
    for (const std::filesystem::path& input : files.filesRead()) {
        std::error_code error;
        if (std::filesystem::equivalent(options.output, input, error))
            throw InputError(options.output,
                             "is one of the project's files (" + input.string() + "); name another file for the show");
    }
    refuseNonProgramName(options);
    createFolderFor(options.output);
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
