// retrace play: runs a show in a window in real time, or in the terminal where no window
// opens, and hands the terminal back as DOS left the screen.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/choice_option.h"
#include "app/commands.h"
#include "app/dos_output_option.h"
#include "app/project_watch.h"
#include "app/run_options.h"
#include "app/show_run.h"
#include "app/show_source.h"
#include "frontend/terminal_player.h"
#include "frontend/window_player.h"
#include "render/ansi_screen.h"
#include "render/text_screen.h"

namespace {

// No window could be opened: no display, or SDL could not reach it.
constexpr int exitNoDisplay = 4;
constexpr int exitInterrupted = 128 + SIGINT;

struct PlayOptions {
    std::string show;
    frontend::PlayerOptions player;
    bool terminal = false;
    frontend::TerminalOptions terminalPlayer;
    std::string cpu;
    bool ansiSys = false;
    render::DosOutputForm dosOutput = render::DosOutputForm::Text;
    bool watch = false;
};

std::atomic<bool> interrupted = false;
// Build errors of a watched project, drawn by the terminal player.
frontend::StatusLine watchStatus;

void noteInterrupt(int) {
    interrupted = true;
}

class InterruptHandler {
public:
    InterruptHandler() {
        struct sigaction action {};
        action.sa_handler = noteInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previousInterrupt_);
        sigaction(SIGTERM, &action, &previousTerminate_);
    }
    ~InterruptHandler() {
        sigaction(SIGINT, &previousInterrupt_, nullptr);
        sigaction(SIGTERM, &previousTerminate_, nullptr);
    }

private:
    struct sigaction previousInterrupt_ {};
    struct sigaction previousTerminate_ {};
};

// What DOS leaves: on a terminal, the text screen with the message written over it and
// the cursor where DOS's was; into a file or a pipe, which is where DOS's standard output
// would have gone, the screen without the message as plain text, then the message.
void printWhatDosLeft(pc::VirtualPc& pc, bool terminal, render::DosOutputForm form, bool ansiSys) {
    std::string text;
    if (pc.vga().mode == 0x03) {
        const uint8_t* cells = pc.memory().at(pc::textMemoryLinear);
        text = terminal ? render::textScreenAsAnsi(cells, pc.cursorRow(), pc.cursorColumn())
                        : render::textScreenAsPlainText(cells);
    }
    if (!terminal || pc.vga().mode != 0x03) text += render::dosOutputIn(pc.dosOutput(), form, ansiSys);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Plays `show` until it ends, the window is closed or `stop` turns true.
int playShow(showfile::ShowImage& show, PlayOptions& options, const std::atomic<bool>& stop) {
    const bool terminal = isatty(STDOUT_FILENO);
    const uint64_t instructionsPerSecond = cpuInstructionsPerSecond(options.cpu);
    pc::PcSettings settings = machineSettings(instructionsPerSecond);
    settings.standardOutputRedirected = !terminal;
    settings.ansiSys = options.ansiSys;
    pc::VirtualPc pc(settings);
    MachineRun machine(pc, show, instructionsPerSecond, cpuBeamTiming(options.cpu));
    const std::function<host::RunOutcome()> run = [&machine] { return machine.run(); };
    options.player.title = showTitle(options.show);

    // No window to open (a server over SSH, a container) but a terminal to watch: the show
    // plays there.
    frontend::PlayResult result;
    if (!options.terminal) result = frontend::playInWindow(pc, run, options.player, stop);
    if (options.terminal || (result.end == frontend::PlayEnd::NoWindow && terminal)) {
        // Sharp-bilinear's linear shrinking is, for cells far fewer than pixels, their average.
        options.terminalPlayer.sampling = options.player.filter == frontend::Filter::SharpBilinear
                                              ? frontend::CellSampling::Average
                                              : frontend::CellSampling::Nearest;
        if (options.player.look == display::Look::Crt)
            std::fprintf(stderr, "retrace: a terminal has no scan lines to draw: --look crt is for the window\n");
        options.terminalPlayer.sync = options.player.sync;
        options.terminalPlayer.blackFrames = options.player.blackFrames;
        if (options.watch) options.terminalPlayer.status = &watchStatus;
        result = frontend::playInTerminal(pc, run, options.terminalPlayer, stop);
        if (result.end == frontend::PlayEnd::NoWindow) {
            std::fprintf(stderr, "retrace: cannot play in the terminal: %s\n", result.problem.c_str());
            return exitNoDisplay;
        }
        // Ctrl-C typed in the terminal is Ctrl-C, watched or not.
        if (result.end == frontend::PlayEnd::Interrupted && !stop) interrupted = true;
    }
    const auto retraces = static_cast<unsigned long long>(result.outcome.retraces);
    switch (result.end) {
        case frontend::PlayEnd::NoWindow:
            std::fprintf(stderr,
                         "retrace: cannot open a window (%s); use `retrace render -o DIR` to write the show's "
                         "frames as PNG files instead\n",
                         result.problem.c_str());
            return exitNoDisplay;
        case frontend::PlayEnd::WindowClosed:
            std::fprintf(stderr, "retrace: the window was closed after %llu retraces; the show was still running\n",
                         retraces);
            return exitSuccess;
        case frontend::PlayEnd::Interrupted:
            if (!interrupted) return exitSuccess;  // stopped to play a rebuilt project
            std::fprintf(stderr, "retrace: interrupted after %llu retraces; the show was still running\n", retraces);
            return exitInterrupted;
        case frontend::PlayEnd::RunOver:
            break;
    }
    if (result.outcome.end == pc::RunEnd::Rebooted) {
        std::fprintf(stderr, "retrace: the PC was rebooted (Ctrl-Alt-Del); the run ends here\n");
        return exitRebooted;
    }
    printWhatDosLeft(pc, terminal, options.dosOutput, options.ansiSys);
    return result.outcome.exitCode;
}

int runPlay(PlayOptions& options) {
    if (!dosOutputFormFitsStandardOutput(options.dosOutput)) return exitUsage;
    // Before any window or terminal is taken: a player that shows anything ends on Ctrl-C
    // as an interruption, never killed half way through its drawing.
    InterruptHandler interruptHandler;
    if (options.watch)
        return playWatched(
            options.show, interrupted,
            [&](showfile::ShowImage& show, const std::atomic<bool>& stop) { return playShow(show, options, stop); },
            &watchStatus);
    showfile::ShowImage show = loadShow(options.show);
    return playShow(show, options, interrupted);
}

template <typename Choice>
void addChoice(CLI::App* command, const std::string& name, Choice& target,
               const std::vector<std::pair<std::string, Choice>>& choices, const std::string& help) {
    command->add_option(name, target, help)->transform(choiceOf(choices))->option_text(choiceNames(choices));
}

}  // namespace

Command addPlayCommand(CLI::App& app) {
    auto options = std::make_shared<PlayOptions>();
    frontend::PlayerOptions& player = options->player;
    using display::Aspect, display::Scaling, frontend::Filter;
    CLI::App* command = app.add_subcommand("play", "play a show in a window, in real time");
    command->add_option("show", options->show, "show file to play (the built-in show when omitted)");
    command->add_option("--scale", player.scale, "open the window with a picture of N x 200 lines (default 3)")
        ->check(CLI::Range(1, 10));
    CLI::Option* fullscreen = command->add_flag("--fullscreen", player.fullscreen, "start in desktop fullscreen");
    addAspectOption(command, player.aspect, "4:3 as a VGA monitor showed it (default), or square pixels");
    addChoice(command, "--scaling", player.scaling, {{"integer", Scaling::IntegerLines}, {"fit", Scaling::Fit}},
              "integer: whole multiples of 200 lines (default); fit: as large as the window allows");
    addChoice(command, "--filter", player.filter, {{"nearest", Filter::Nearest}, {"sharp", Filter::SharpBilinear}},
              "nearest (default), or sharp: sharp-bilinear, whole-number upscale then linear down (in the "
              "terminal: each cell's pixels averaged)");
    using display::SyncRequest;
    addChoice(command, "--sync", player.sync,
              {{"exact", SyncRequest::Exact}, {"clock", SyncRequest::Clock}, {"display", SyncRequest::Display}},
              "exact: every retrace for the same number of refreshes on a 70, 140, 210 or 280 Hz screen, at its "
              "own moment on one of variable refresh; clock: the PC's own 70.086 Hz, drops or holds spread "
              "evenly; display: one retrace per refresh (default: exact where the screen runs at a multiple of "
              "70 Hz, clock elsewhere)");
    command
        ->add_option("--mode", player.modeHertz,
                     "with --fullscreen: switch the display to a mode of this rate (70), or the nearest faster "
                     "one, for the run")
        ->check(CLI::Range(24, 500))
        ->needs(fullscreen);
    command->add_flag("--bfi", player.blackFrames,
                      "black-frame insertion on a screen of 140 Hz or faster: each retrace on one refresh, black "
                      "on the rest (flickers)");
    addLookOption(command, player.look, "in the window, drawn by the renderer at the frame's size");
    addCpuOption(command, options->cpu);
    addAnsiSysOption(command, options->ansiSys);
    command->add_flag("--overlay", player.overlay,
                      "show the retrace number and timing, the pacing, the screen's rate and the drops and holds "
                      "so far over the picture");
    command->add_flag("--terminal", options->terminal,
                      "play in this terminal, not in a window (the choice anyway when no window opens)");
    addChoice(command, "--graphics", options->terminalPlayer.graphics,
              {{"halfblocks", frontend::Graphics::HalfBlocks},
               {"sixel", frontend::Graphics::Sixel},
               {"kitty", frontend::Graphics::Kitty}},
              "in the terminal: half blocks in 24-bit colour, or sixel or kitty graphics at full resolution "
              "(default: what the terminal says it has)");
    addDosOutputOption(command, options->dosOutput);
    command->add_flag("--watch", options->watch,
                      "play a project again each time one of its files is saved; build errors go to the terminal");
    command->footer(
        "Keys go to the show as the PC's keyboard sends them; Alt+Enter and F11 switch fullscreen.\n"
        "In a terminal, + and - are the keypad's keys; Esc ends the show; Ctrl-C ends the run.\n"
        "When the show ends, the terminal shows the screen DOS left; into a file or pipe, the screen as\n"
        "plain text, then the show's message.\n"
        "Exit codes: the show's own code when it exits; 0 when the window is closed; 1 bad input;\n"
        "2 usage; 3 reboot; 4 neither a window nor the terminal to play in; 130 interrupted (Ctrl-C).");
    return {command, [options] { return runPlay(*options); }};
}
