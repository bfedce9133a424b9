// retrace export: runs a show headless and writes what the display showed as one
// animation or video file, or its sound alone as a WAV file, the format chosen by the file's
// extension; or writes the show as one web page that plays it in the browser.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "app/commands.h"
#include "app/export_formats.h"
#include "app/output_folder.h"
#include "app/recording.h"
#include "app/run_options.h"
#include "app/show_pass.h"
#include "app/show_source.h"
#include "common/atomic_file.h"
#include "common/input_error.h"
#include "pc/timing.h"
#include "render/crt_look.h"
#include "render/frame_schedule.h"

namespace {

// A run that never ends stops here unless --to says otherwise.
const std::string defaultLimit = "60s";
// How long an export shows the screen a show left at its exit: 2 s of retraces.
constexpr uint64_t heldRetraces = 140;

struct ExportOptions {
    RunOptions run;
    std::string output;
    std::string from = "1";
    std::string to;
    std::string fps;
    display::Aspect aspect = display::Aspect::Monitor;
    std::string size;
    render::Look look = render::Look::Sharp;
    bool lossless = false;
    bool playOnce = false;
    std::string quality = "veryfast";
};

render::FrameSize parseFrameSize(const std::string& text) {
    unsigned width = 0, height = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "%5ux%5u%c", &width, &height, &end) != 2 || width < 16 || height < 16 ||
        width > 7680 || height > 4320)
        throw InputError("--size " + text + ": give WIDTHxHEIGHT, from 16x16 to 7680x4320");
    return {width, height};
}

// The page holds the show itself and plays it in the browser, from its start, so of the
// options of a run only --ansi-sys applies, and none of a span.
int exportShowPage(const ExportOptions& options, const ExportFormat& page) {
    const std::filesystem::path output(options.output);
    if (!page.available()) {
        std::fprintf(stderr,
                     "retrace: %s: this retrace was built without the web page's player (emscripten was missing "
                     "at build time); install emscripten and build again\n",
                     output.string().c_str());
        return exitBadInput;
    }
    const showfile::ShowImage show = loadShow(options.run.show);
    createFolderFor(output);
    page.writePage(show.runnableImage(), showTitle(options.run.show), output, options.run.ansiSys);
    std::fprintf(stderr, "retrace: wrote %s (%ju bytes)\n", output.string().c_str(),
                 static_cast<uintmax_t>(std::filesystem::file_size(output)));
    return exitSuccess;
}

// A sound file takes none of the options that shape the pictures.
void refusePictureOptions(const ExportOptions& options) {
    const struct {
        bool given;
        const char* option;
    } pictureOptions[] = {
        {!options.fps.empty(), "--fps"},   {options.aspect != display::Aspect::Monitor, "--aspect"},
        {!options.size.empty(), "--size"}, {options.look != render::Look::Sharp, "--look"},
        {options.lossless, "--lossless"},  {options.quality != "veryfast", "--quality"},
        {options.playOnce, "--play-once"},
    };
    for (const auto& option : pictureOptions)
        if (option.given)
            throw InputError(options.output,
                             std::string(option.option) + " shapes pictures, and a .wav holds only the sound");
}

int runExport(const ExportOptions& options) {
    const ExportFormat* format = findExportFormat(options.output);
    if (format && format->kind == ExportKind::Page && options.look == render::Look::Crt)
        throw InputError(options.output,
                         "--look crt: the web page chooses its look as it plays (its CRT look "
                         "button and c); leave out --look");
    if (format && format->kind == ExportKind::Page) return exportShowPage(options, *format);
    if (!format)
        throw InputError(options.output,
                         "unknown format: name a file of " + describeExportFormats() + ", or a web page (.html)");
    if (format->sound) refusePictureOptions(options);
    const uint64_t first = render::parseRetraceOrSeconds(options.from, "--from");
    // --to end: one whole pass, then Esc, so that the file ends as the show does: the
    // closing effect and the end screen.
    RunOptions runOptions = options.run;
    std::optional<uint64_t> passEnd;
    if (options.to == "end") {
        constexpr uint64_t limit = 10 * 60 * 70;
        passEnd = firstPassRetraces(ShowRun(options.run).show(), limit);
        if (!passEnd)
            throw InputError("--to end: the show has not started again after " + std::to_string(limit) +
                             " retraces (10 minutes); give --to a retrace or a moment");
        runOptions.presses.push_back("esc@" + std::to_string(*passEnd));
    }
    const uint64_t last = passEnd
                              ? *passEnd + 60 * 70
                              : render::parseRetraceOrSeconds(options.to.empty() ? defaultLimit : options.to, "--to");
    if (last < first) throw InputError("--to " + options.to + " lies before --from " + options.from);
    ExportSettings settings;
    settings.rate = options.fps.empty() ? format->defaultRate : render::parseFrameRate(options.fps, "--fps");
    // Retraces at the rate lie at least shortestGap apart when rate <= retraceRate / gap.
    if (static_cast<unsigned __int128>(settings.rate.numerator) * render::retraceRate.denominator *
            format->shortestGap >
        static_cast<unsigned __int128>(render::retraceRate.numerator) * settings.rate.denominator)
        throw InputError("--fps " + options.fps + ": " + std::string(format->description) +
                         " shows at most one retrace in " + std::to_string(format->shortestGap));
    if (options.look == render::Look::Crt && !format->fullColour)
        throw InputError(options.output, "--look crt needs more than " + std::string(format->description) +
                                             "'s 256 colours a frame: write .webp, .mp4 or .mkv");
    settings.size = !options.size.empty()                         ? parseFrameSize(options.size)
                    : options.aspect == display::Aspect::Monitor ? format->fourByThree
                                                                  : format->square;
    settings.look = options.look;
    settings.lossless = options.lossless;
    settings.loop = !options.playOnce;
    settings.quality = options.quality;
    settings.firstDot = pc::retraceStartDot(first);

    ShowRun run(runOptions);
    if (format->sound && run.show().music.empty())
        throw InputError(options.run.show.empty() ? "builtin" : options.run.show,
                         "has no music: a .wav export needs a show with a [music] tune");
    createFolderFor(options.output);
    render::FrameSchedule schedule(first, last, settings.rate);
    host::RunOutcome outcome;
    uint64_t framesInFile = 0;
    writeFileAtomically(options.output, [&](std::FILE* out) {
        const std::unique_ptr<render::FrameSink> sink = format->open(out, options.output, settings);
        Recording recording(schedule, *sink, run.keys());
        run.pc().setOplRecorder(sink->oplRecorder());
        outcome = run.run(recording);
        run.pc().setOplRecorder(nullptr);
        recording.clearProgress();
        if (schedule.frame() == 0)
            throw InputError(options.output, "nothing written: the run ended at retrace " +
                                                 std::to_string(outcome.retraces) + ", before --from " + options.from);
        schedule.setLast(std::min(last, outcome.retraces));
        if (outcome.end == pc::RunEnd::Exited && outcome.retraces < last) {
            schedule.setLast(std::min(last, outcome.retraces + heldRetraces));
            recording.recordScreenLeft(run.pc(), ScreenLeft::Held);
        }
        sink->finish((schedule.last() + 1 - first) * pc::dotsPerFrame);
        framesInFile = sink->framesInFile().value_or(schedule.frame());
    });
    const uint64_t end = schedule.last();
    const std::string written = format->sound ? "the sound" : std::to_string(framesInFile) + " frames";
    std::fprintf(stderr, "retrace: %s of retraces %llu to %llu (%.2f s) written to %s\n", written.c_str(),
                 static_cast<unsigned long long>(first), static_cast<unsigned long long>(end),
                 static_cast<double>((end + 1 - first) * pc::dotsPerFrame) / pc::dotsPerSecond, options.output.c_str());
    if (end > outcome.retraces)
        std::fprintf(stderr, "retrace: the show exited after retrace %llu; the screen it left is shown after it\n",
                     static_cast<unsigned long long>(outcome.retraces));
    reportKeyboard(run.pc());
    return runEndExitCode(outcome);
}

}  // namespace

Command addExportCommand(CLI::App& app) {
    auto options = std::make_shared<ExportOptions>();
    CLI::App* command =
        app.add_subcommand("export",
                           "run a show headless and write what the display showed as an animation or video, or "
                           "its sound");
    addShowArgument(command, options->run);
    command
        ->add_option("-o,--output", options->output,
                     "the file to write: " + describeExportFormats() + ", or a web page that plays the show (.html)")
        ->required();
    command->add_option("--from", options->from, "first retrace, or a moment such as 12s (default 1, the run's start)")
        ->option_text("N|Ts");
    command
        ->add_option("--to", options->to,
                     "last retrace, a moment such as 30s, or end: one pass of the script, then the closing and the "
                     "end screen (default: the run's end, at most " +
                         defaultLimit + ")")
        ->option_text("N|Ts|end");
    command
        ->add_option(
            "--fps", options->fps,
            "frames a second, each the latest retrace by then, none blended (default: " + describeDefaultRates() + ")")
        ->option_text("RATE");
    addAspectOption(command, options->aspect, "4:3 as the monitor shows it (default) or square pixels");
    command->add_option("--size", options->size, "frame size in pixels (default by format and aspect)")
        ->option_text("WxH");
    addLookOption(command, options->look, "WebP and video; clearest at 1200 lines, the video's default");
    command->add_flag("--lossless", options->lossless, "lossless video even where the format is lossy");
    command
        ->add_option("--quality", options->quality,
                     "x264's preset for MP4: slower ones make smaller files (default veryfast)")
        ->check(CLI::IsMember(
            {"ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow", "slower", "veryslow"}))
        ->option_text("PRESET");
    command->add_flag("--play-once", options->playOnce,
                      "a GIF or WebP that stops at its last frame instead of looping");
    addRunOptions(command, options->run);
    command->footer(
        "The picture is scaled by nearest neighbour to one frame size for the whole run, text mode included.\n"
        "Exit codes: the show's own code when it exits; 0 when stopped at --to; 1 bad input; 2 usage; 3 reboot.");
    return {command, [options] { return runExport(*options); }};
}
