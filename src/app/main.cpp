#include <cstdio>
#include <exception>
#include <vector>

#include "app/commands.h"
#include "common/input_error.h"
#include "common/loadable_module.h"

int main(int argc, char** argv) {
    CLI::App app{"retrace: plays, renders and builds self-running VGA shows"};
    app.name("retrace");
    app.require_subcommand(1);
    const std::vector<Command> commands{
        addRenderCommand(app), addExportCommand(app),  addInfoCommand(app),  addNewCommand(app),
        addBuildCommand(app),  addExtractCommand(app), addCheckCommand(app), addPlayCommand(app),
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? exitSuccess : exitUsage;
    }
    try {
        for (const Command& command : commands)
            if (command.parser->parsed()) return command.run();
    } catch (const InputError& error) {
        std::fprintf(stderr, "retrace: %s\n", error.what());
        return exitBadInput;
    } catch (const common::MissingPart& error) {
        std::fprintf(stderr, "retrace: %s\n", error.what());
        return exitUnavailable;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "retrace: internal error: %s\n", error.what());
        return 70;
    }
    return exitUsage;
}
