#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/commands.h"
#include "common/input_error.h"
#include "common/loadable_module.h"
#include "common/nearest_name.h"

namespace {

// What a usage error means in words and how to put it right: the command or option that is
// unknown and the nearest known one. Empty where CLI11's own message says it.
std::string usageAdvice(const std::vector<Command>& commands, int argc, char** argv, const CLI::ParseError& error) {
    std::vector<std::string> commandNames;
    for (const Command& command : commands) commandNames.push_back(command.parser->get_name());
    const Command* parsed = nullptr;
    for (const Command& command : commands)
        if (command.parser->parsed()) parsed = &command;
    if (!parsed) {
        for (int i = 1; i < argc; ++i) {
            if (argv[i][0] == '-') continue;
            return "unknown command '" + std::string(argv[i]) + "'" + didYouMean(argv[i], commandNames) +
                   " The commands are " + namesInWords(commandNames, " and ") + ".";
        }
        return "give a command: " + namesInWords(commandNames) + " (retrace --help says what each does)";
    }
    if (dynamic_cast<const CLI::ValidationError*>(&error)) return error.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&error) == nullptr) return {};
    std::vector<std::string> options{"--help", "-h"};
    for (const CLI::Option* option : parsed->parser->get_options()) {
        for (const std::string& name : option->get_lnames()) options.push_back("--" + name);
        for (const std::string& name : option->get_snames()) options.push_back("-" + name);
    }
    const std::string command = parsed->parser->get_name();
    bool seenCommand = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (!seenCommand) {
            seenCommand = argument == command;
            continue;
        }
        if (argument.size() < 2 || argument[0] != '-') continue;
        const std::string name = argument.substr(0, argument.find('='));
        if (std::find(options.begin(), options.end(), name) != options.end()) continue;
        std::vector<std::string> longOptions;
        for (const std::string& option : options)
            if (option.starts_with("--")) longOptions.push_back(option);
        return "unknown option " + name + " for " + command + didYouMean(name, longOptions);
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"retrace: plays, renders and builds self-running VGA shows"};
    app.name("retrace");
    app.set_version_flag("-V,--version", "retrace " RETRACE_VERSION);
    app.require_subcommand(1);
    const std::vector<Command> commands{
        addRenderCommand(app), addExportCommand(app),  addInfoCommand(app),  addNewCommand(app),
        addBuildCommand(app),  addExtractCommand(app), addCheckCommand(app), addPlayCommand(app),
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() != 0) {
            const std::string advice = usageAdvice(commands, argc, argv, error);
            if (!advice.empty()) {
                std::fprintf(stderr, "retrace: %s\nRun with --help for more information.\n", advice.c_str());
                return exitUsage;
            }
        }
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
