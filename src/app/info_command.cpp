// retrace info: the configuration fields of a show, in readable form.
#include <cstdio>
#include <memory>
#include <string>

#include "app/commands.h"
#include "app/music_summary.h"
#include "app/show_pass.h"
#include "app/show_source.h"
#include "authoring/project.h"
#include "common/cp437.h"
#include "pc/timing.h"

namespace {

const char* effectRoutine(EffectLabels table, uint8_t code) {
    const EffectLabel* effect = table.find(code);
    return effect ? effect->routine : "none (code selects no effect)";
}

std::string printable(const uint8_t* bytes, size_t length, bool stopAtDollar) {
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        if (stopAtDollar && bytes[i] == '$') break;
        if (bytes[i] == '\r') {
            text += "\\r";
        } else if (bytes[i] == '\n') {
            text += "\\n";
        } else if (bytes[i] == 0) {
            text += "\\0";
        } else {
            text += cp437::toUtf8(bytes[i]);
        }
    }
    return text;
}

// Up to and including the first Restart read as a code; the three bytes after CyclePush
// and PaletteCopy are numbers, never codes.
int countScriptBytes(const ShowData& data) {
    for (int i = 0; i < scriptBytes; ++i) {
        const uint8_t byte = data.scrollScript[i];
        if (byte == Restart) return i + 1;
        if (byte == CyclePush || byte == PaletteCopy) i += 3;
    }
    return -1;
}

int runInfo(const std::string& argument) {
    showfile::ShowImage show;
    authoring::PalettePlan plan;
    std::optional<authoring::MusicSource> music;
    if (authoring::isProjectFolder(argument)) {
        authoring::BuiltShow built =
            authoring::buildProject(authoring::FolderFiles(authoring::projectFolder(argument)));
        for (const std::string& warning : built.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
        show = std::move(built.show);
        plan = std::move(built.plan);
        music = std::move(built.music);
    } else {
        show = loadShow(argument);
        plan = authoring::planOfShow(show.fontSheet(), show.data(), show.picture());
    }
    const ShowData& d = show.data();
    std::printf("show:            %s\n", argument.empty() ? "built-in" : argument.c_str());
    std::printf("banner:          \"%s\"\n", printable(d.banner, sizeof d.banner, false).c_str());
    std::printf("preEffect:       %u  %s\n", d.preEffect, effectRoutine(preEffectLabels, d.preEffect));
    std::printf("openEffect:      %u  %s\n", d.openEffect, effectRoutine(openEffectLabels, d.openEffect));
    std::printf("closeEffect:     %u  %s\n", d.closeEffect, effectRoutine(closeEffectLabels, d.closeEffect));
    std::printf("slideInStep:     %u scan lines per retrace\n", d.slideInStep);
    std::printf("slideOutStep:    %u scan lines per retrace\n", d.slideOutStep);
    std::printf("glyph:           %u x %u pixels (glyphWidth x glyphHeight)\n", d.glyphWidth, d.glyphHeight);
    std::printf("scrollSpeed:     %u pixels per frame at the start\n", d.scrollSpeed);
    std::printf("pathWidth:       %u columns\n", d.pathWidth);
    if (d.pathWidth > 0 && d.pathWidth <= maxPathWidth) {
        const unsigned first = d.pathColumns[0], last = d.pathColumns[d.pathWidth - 1];
        std::printf("path:            from (%u, %u) to (%u, %u)\n", first % 320, first / 320, last % 320, last / 320);
    }
    std::printf("rowSteps:        %u, then %u ...\n", d.rowSteps[0], d.rowSteps[1]);
    const int scriptLength = countScriptBytes(d);
    if (scriptLength < 0) {
        std::printf("scrollScript:    no Restart code within its %u bytes\n", scriptBytes);
    } else {
        std::printf("scrollScript:    %d bytes up to its first Restart\n", scriptLength);
        // A show never ends on its own: a pass is as long as it runs before it starts again.
        constexpr uint64_t limit = 5 * 60 * 70;
        if (const std::optional<uint64_t> pass = firstPassRetraces(show, limit))
            std::printf("one pass:        %llu retraces, %.2f s from the start of the run to the Restart\n",
                        static_cast<unsigned long long>(*pass),
                        static_cast<double>(*pass * pc::dotsPerFrame) / pc::dotsPerSecond);
        else
            std::printf("one pass:        longer than %llu retraces (5 minutes)\n",
                        static_cast<unsigned long long>(limit));
    }
    std::printf("endScreenLength: %u bytes\n", d.endScreenLength);
    std::printf("exitMessage:     \"%s\"\n", printable(d.exitMessage, sizeof d.exitMessage, true).c_str());
    std::printf("openTileOrder:   %02X %02X %02X %02X ... %02X\n", d.openTileOrder[0], d.openTileOrder[1],
                d.openTileOrder[2], d.openTileOrder[3], d.openTileOrder[159]);
    std::printf("closeTileOrder:  %02X %02X %02X %02X ... %02X\n", d.closeTileOrder[0], d.closeTileOrder[1],
                d.closeTileOrder[2], d.closeTileOrder[3], d.closeTileOrder[159]);
    printPalettePlan(plan);
    for (const std::string& line : musicSummary(show, music)) std::printf("%s\n", line.c_str());
    return exitSuccess;
}

}  // namespace

Command addInfoCommand(CLI::App& app) {
    auto show = std::make_shared<std::string>();
    CLI::App* command = app.add_subcommand("info", "print a show's configuration in readable form");
    command->add_option("show", *show, "show file (the built-in show when omitted)");
    return {command, [show] { return runInfo(*show); }};
}
