#pragma once
// The retrace command's subcommands. Each adds its parser to the app and returns the
// code to run once the command line has been parsed.
#include <CLI/CLI.hpp>
#include <functional>

// Exit codes of the retrace command. A show's own exit code is passed on as it stands.
constexpr int exitSuccess = 0;
constexpr int exitBadInput = 1;
constexpr int exitUsage = 2;
constexpr int exitRebooted = 3;
// A part of the program or a library it needs is not installed (sysexits' EX_UNAVAILABLE).
constexpr int exitUnavailable = 69;

struct Command {
    CLI::App* parser;
    std::function<int()> run;
};

Command addRenderCommand(CLI::App& app);
Command addExportCommand(CLI::App& app);
Command addInfoCommand(CLI::App& app);
Command addNewCommand(CLI::App& app);
Command addBuildCommand(CLI::App& app);
Command addExtractCommand(CLI::App& app);
Command addCheckCommand(CLI::App& app);
Command addPlayCommand(CLI::App& app);
Command addExportCommand(CLI::App& app);
