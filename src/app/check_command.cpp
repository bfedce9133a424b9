// retrace check: every rule of a show that a show file or a project breaks.
#include <cstdio>
#include <memory>
#include <string>

#include "app/commands.h"
#include "app/music_summary.h"
#include "app/show_source.h"
#include "authoring/project.h"
#include "authoring/show_check.h"

namespace {

// Plain DOS prints an exit message's ESC as a glyph and the rest of the sequence as text,
// while DOSBox's console, and DOS with ANSI.SYS, obey it: the message looks different where
// the show is watched.
void warnOfEscapeSequences(const std::string& argument, const ShowData& data) {
    for (size_t i = 0; i < sizeof data.exitMessage && data.exitMessage[i] != '$'; ++i) {
        if (data.exitMessage[i] != 0x1B) continue;
        std::printf(
            "%s: exitMessage: warning: byte %zu is ESC, an escape sequence: plain DOS shows it as it stands "
            "(ESC as an arrow), DOSBox and DOS with ANSI.SYS obey it; `retrace render --ansi-sys` shows the "
            "second\n",
            argument.c_str(), i);
        return;
    }
}

int runCheck(const std::string& argument) {
    showfile::ShowImage show;
    authoring::PalettePlan plan;
    std::optional<authoring::MusicSource> music;
    if (authoring::isProjectFolder(argument)) {
        authoring::BuiltShow built = authoring::buildProject(authoring::FolderFiles(authoring::projectFolder(argument)),
                                                             authoring::RuleCheck::Skip);
        for (const std::string& warning : built.warnings) std::printf("%s\n", warning.c_str());
        show = std::move(built.show);
        plan = std::move(built.plan);
        music = std::move(built.music);
    } else {
        show = loadShow(argument);
        plan = authoring::planOfShow(show.fontSheet(), show.data(), show.picture());
    }
    printPalettePlan(plan);
    for (const std::string& line : musicSummary(show, music)) std::printf("%s\n", line.c_str());
    warnOfEscapeSequences(argument, show.data());
    const std::vector<authoring::Finding> findings = authoring::checkShow(show);
    for (const authoring::Finding& finding : findings)
        std::printf("%s: %s: %s\n", argument.c_str(), finding.where.c_str(), finding.why.c_str());
    if (findings.empty()) {
        std::printf("%s: a valid show\n", argument.c_str());
        return exitSuccess;
    }
    std::printf("%s: %zu rule(s) broken\n", argument.c_str(), findings.size());
    return exitBadInput;
}

}  // namespace

Command addCheckCommand(CLI::App& app) {
    auto file = std::make_shared<std::string>();
    CLI::App* command = app.add_subcommand("check", "report every rule of a show that a show file or project breaks");
    command->add_option("file", *file, "a show file, a project folder, or \"builtin\"")->required();
    command->footer("Exit codes: 0 a valid show; 1 a rule broken or a file that cannot be read.");
    return {command, [file] { return runCheck(*file); }};
}
