// retrace export: a show in another form, chosen by the output file's extension. Only .html
// (the show as one web page) so far.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/commands.h"
#include "app/show_source.h"
#include "common/input_error.h"
#include "web/show_page.h"

namespace {

struct ExportOptions {
    std::string show;
    std::string output;
};

std::string lowercase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

int runExport(const ExportOptions& options) {
    const std::filesystem::path output(options.output);
    const std::string extension = lowercase(output.extension().string());
    if (extension != ".html" && extension != ".htm")
        throw InputError(output, "cannot tell the format from the extension \"" + output.extension().string() +
                                     "\"; use .html for a web page");
    if (!web::hasShowPagePlayer()) {
        std::fprintf(stderr,
                     "retrace: %s: this retrace was built without the web page's player (emscripten was missing "
                     "at build time); install emscripten and build again\n",
                     output.string().c_str());
        return exitBadInput;
    }
    const showfile::ShowImage show = loadShow(options.show);
    const std::string title = options.show.empty() || options.show == "builtin"
                                  ? "retrace: the built-in show"
                                  : "retrace: " + std::filesystem::path(options.show).filename().string();
    web::writeShowPage(show.image, title, output);
    std::fprintf(stderr, "retrace: wrote %s (%ju bytes)\n", output.string().c_str(),
                 static_cast<uintmax_t>(std::filesystem::file_size(output)));
    return exitSuccess;
}

}  // namespace

Command addExportCommand(CLI::App& app) {
    auto options = std::make_shared<ExportOptions>();
    CLI::App* command = app.add_subcommand("export", "write a show in another form: a web page (.html)");
    command->add_option("show", options->show, "show file or project to export (the built-in show when omitted)");
    command->add_option("-o,--output", options->output, "the file to write; its extension names the form")->required();
    return {command, [options] { return runExport(*options); }};
}
