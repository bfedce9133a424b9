// retrace extract: a show file taken apart into a project that builds back to it.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/commands.h"
#include "app/show_source.h"
#include "authoring/extract.h"
#include "common/input_error.h"

namespace {

struct ExtractOptions {
    std::string show;
    std::string output;
};

int runExtract(const ExtractOptions& options) {
    const showfile::ShowImage show = loadShow(options.show);
    const std::string from =
        options.show.empty() ? "the built-in show" : std::filesystem::path(options.show).filename().string();
    const authoring::MemoryFiles files = authoring::extractProject(show, from);
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::path(options.output) / authoring::projectFileName, error))
        throw InputError(options.output, "already holds a show project; extract into a new folder");
    authoring::writeProjectFiles(options.output, files);
    std::fprintf(stderr, "retrace: wrote a project of %zu files to %s\n", files.files.size(), options.output.c_str());
    return exitSuccess;
}

}  // namespace

Command addExtractCommand(CLI::App& app) {
    auto options = std::make_shared<ExtractOptions>();
    CLI::App* command = app.add_subcommand("extract", "take a show file apart into a project that builds back to it");
    command->add_option("show", options->show, "the show file (\"builtin\" for the built-in show)")->required();
    command->add_option("-o,--output", options->output, "the project folder to write")->required();
    return {command, [options] { return runExtract(*options); }};
}
