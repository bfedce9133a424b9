#include "app/run_options.h"

#include <cstdio>
#include <map>
#include <utility>

#include "app/choice_option.h"
#include "app/commands.h"
#include "app/number_options.h"
#include "app/show_run.h"
#include "app/show_source.h"
#include "authoring/project.h"

namespace {

// An effect option takes the effect's name or any code byte; codes outside the show's
// tables select no effect, as they do in a show.
void addEffectOption(CLI::App* command, const std::string& name, std::optional<unsigned>& target, EffectLabels effects,
                     const std::string& field) {
    std::string names;
    for (const EffectLabel& effect : effects)
        names += std::string(effect.name) + " (" + std::to_string(effect.code) + "), ";
    const CLI::Validator byName(
        [effects, names](std::string& value) -> std::string {
            for (const EffectLabel& effect : effects)
                if (CLI::detail::to_lower(value) == effect.name) value = std::to_string(effect.code);
            unsigned code = 0;
            if (!CLI::detail::lexical_cast(value, code) || code > 255)
                return "unknown effect '" + value + "': use " + names + "or a code 0-255";
            return {};
        },
        "EFFECT");
    command->add_option(name, target, "override the show's " + field + ": " + names + "or a code 0-255")
        ->transform(byName)
        ->option_text("EFFECT");
}

void applyOverrides(const RunOptions& options, ShowData& data) {
    if (options.preEffect) data.preEffect = static_cast<uint8_t>(*options.preEffect);
    if (options.openEffect) data.openEffect = static_cast<uint8_t>(*options.openEffect);
    if (options.closeEffect) data.closeEffect = static_cast<uint8_t>(*options.closeEffect);
    if (options.slideInStep) data.slideInStep = static_cast<uint16_t>(*options.slideInStep);
    if (options.slideOutStep) data.slideOutStep = static_cast<uint16_t>(*options.slideOutStep);
}

// Digits, then at most three decimals after a point: the nanoseconds, up to a second.
std::optional<uint32_t> parseMicroseconds(const std::string& text) {
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
    if (point != std::string::npos && (fraction.empty() || fraction.size() > 3)) return std::nullopt;
    if (fraction.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const std::optional<uint64_t> micro = parseWholeNumber(whole, 0, 1'000'000);
    if (!micro) return std::nullopt;
    uint64_t nano = *micro * 1000;
    if (!fraction.empty()) nano += std::stoul(fraction + std::string(3 - fraction.size(), '0'));
    if (nano > 1'000'000'000) return std::nullopt;
    return static_cast<uint32_t>(nano);
}

std::vector<KeyPress> parsePresses(const std::vector<std::string>& texts) {
    std::vector<KeyPress> presses;
    for (const std::string& text : texts) presses.push_back(parseKeyPress(text, "--press"));
    return presses;
}

}  // namespace

void addShowArgument(CLI::App* command, RunOptions& options) {
    command->add_option("show", options.show, "show file to run (the built-in show when omitted)");
}

void addRunOptions(CLI::App* command, RunOptions& options) {
    command->add_option("--press", options.presses,
                        "press keys at retrace N: KEY@N (esc@300, ctrl+alt+del@300, raw:e1,1d,45@300), held with "
                        "KEY@N:700ms or KEY@N+50 (retraces); N 0 types ahead before the show");
    addEffectOption(command, "--pre-effect", options.preEffect, preEffectLabels, "preEffect");
    addEffectOption(command, "--open-effect", options.openEffect, openEffectLabels, "openEffect");
    addEffectOption(command, "--close-effect", options.closeEffect, closeEffectLabels, "closeEffect");
    command
        ->add_option("--slide-in-step", options.slideInStep,
                     "override the show's slideInStep: scan lines the picture rises per retrace")
        ->check(CLI::Range(0u, 65535u))
        ->option_text("N");
    command
        ->add_option("--slide-out-step", options.slideOutStep,
                     "override the show's slideOutStep: scan lines the picture sinks per retrace")
        ->check(CLI::Range(0u, 65535u))
        ->option_text("N");
    // Up to a second per entry: beyond that a single fade step outlasts any run.
    command
        ->add_option_function<std::string>(
            "--dac-block-cost",
            [&options](const std::string& text) { options.dacBlockNanosecondsPerEntry = *parseMicroseconds(text); },
            "microseconds the BIOS takes per DAC entry it loads or reads (default 7.96 without --cpu, a whole "
            "fade step as DOSBox 0.74 shows it at its 3000 cycles, since the player's own work is free there; "
            "1.494 with --cpu at a processor preset, a VGA BIOS's OUTs; with --cpu dosbox or a number, DOSBox's "
            "own OUTs, cut at the end of its millisecond; 61 shows every fade step and makes a fade last about a "
            "second); given without --cpu, the player's other work that the host charges at DOSBox's pace "
            "(the band's set-up, the show's last frame, a pre-show fade's pass, the music's interrupt) is free")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                if (parseMicroseconds(text)) return {};
                return "'" + text + "' is not a number of microseconds from 0 to 1000000, to three decimals";
            },
            "US"))
        ->option_text("US");
    addCpuOption(command, options.cpu);
    addAnsiSysOption(command, options.ansiSys);
}

ShowRun::ShowRun(const RunOptions& options) : show_(loadShow(options.show)), keys_(parsePresses(options.presses)) {
    applyOverrides(options, show_.data());
    instructionsPerSecond_ = cpuInstructionsPerSecond(options.cpu);
    beamTiming_ = cpuBeamTiming(options.cpu);
    pc::PcSettings settings = machineSettings(instructionsPerSecond_);
    if (options.dacBlockNanosecondsPerEntry) {
        // A chosen cost leaves DOSBox's pace: the BIOS alone takes time, the player's work none.
        settings.biosCosts.dacBlockNanosecondsPerEntry = *options.dacBlockNanosecondsPerEntry;
        settings.biosCosts.preShowDacBlockNanosecondsPerEntry = 0;
        settings.biosCosts.bandSetUpNanosecondsPerPixel = 0;
        settings.biosCosts.bandFrameNanosecondsPerPixel = 0;
        settings.biosCosts.musicInterruptNanoseconds = 0;
        settings.biosCosts.musicOplWriteNanoseconds = 0;
    }
    settings.ansiSys = options.ansiSys;
    pc_ = std::make_unique<pc::VirtualPc>(settings);
}

host::RunOutcome ShowRun::run(pc::PcObserver& observer) {
    const pc::ObserverRegistration watching = pc_->addObserver(observer);
    MachineRun machine(*pc_, show_, instructionsPerSecond_, beamTiming_);
    keys_.typeAhead(*pc_);
    return machine.run();
}

void reportKeyboard(const pc::VirtualPc& pc) {
    const pc::BiosKeyboard& bios = pc.biosKeyboard();
    const auto left = bios.bufferedKeystrokes();
    if (!left.empty()) {
        std::string names;
        for (uint16_t keystroke : left) names += " " + describeKeystroke(keystroke);
        std::fprintf(stderr, "retrace: the BIOS keyboard buffer holds%s\n", names.c_str());
    }
    const uint8_t flags = bios.shiftFlags();
    std::string state;
    for (const auto& [bit, name] :
         {std::pair{pc::leftShiftDown | pc::rightShiftDown, "shift"}, std::pair{pc::ctrlDown + 0, "ctrl"},
          std::pair{pc::altDown + 0, "alt"}, std::pair{pc::capsLockOn + 0, "caps-lock"},
          std::pair{pc::numLockOn + 0, "num-lock"}, std::pair{pc::scrollLockOn + 0, "scroll-lock"},
          std::pair{pc::insertOn + 0, "insert"}})
        if (flags & bit) state += std::string(" ") + name;
    if (!state.empty()) std::fprintf(stderr, "retrace: the BIOS holds down or locked:%s\n", state.c_str());
    const pc::BiosKeyboardEvents& events = bios.events();
    std::string done;
    for (const auto& [count, name] :
         {std::pair{events.printScreens, "print screen"}, std::pair{events.ctrlBreaks, "ctrl-break"},
          std::pair{events.sysReqPresses, "sysreq"}, std::pair{events.pauses, "pause"},
          std::pair{events.beeps, "beep"}})
        if (count) done += " " + std::to_string(count) + " " + name;
    if (!done.empty()) std::fprintf(stderr, "retrace: the BIOS acted on:%s\n", done.c_str());
}

int runEndExitCode(const host::RunOutcome& outcome) {
    switch (outcome.end) {
        case pc::RunEnd::Exited:
            return outcome.exitCode;
        case pc::RunEnd::Rebooted:
            std::fprintf(stderr, "retrace: the PC was rebooted (Ctrl-Alt-Del); the run ends here\n");
            return exitRebooted;
        default:
            std::fprintf(stderr, "retrace: stopped after %llu retraces; the show was still running\n",
                         static_cast<unsigned long long>(outcome.retraces));
            return exitSuccess;
    }
}

void addLookOption(CLI::App* command, render::Look& look, const std::string& where) {
    command
        ->add_option("--look", look,
                     "sharp: crisp pixels (default); crt: the VGA monitor's 400 scan lines, the gap between them "
                     "narrowing as they brighten, and its bandwidth's soft edges (" +
                         where + ")")
        ->transform(CLI::CheckedTransformer(
            std::map<std::string, render::Look>{{"sharp", render::Look::Sharp}, {"crt", render::Look::Crt}},
            CLI::ignore_case))
        ->option_text("sharp|crt");
}

void addAspectOption(CLI::App* command, display::Aspect& aspect, const std::string& help) {
    const std::vector<std::pair<std::string, display::Aspect>> choices = {{"4:3", display::Aspect::Monitor},
                                                                           {"square", display::Aspect::SquarePixels}};
    command->add_option("--aspect", aspect, help)->transform(choiceOf(choices))->option_text(choiceNames(choices));
}
