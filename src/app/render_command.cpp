// retrace render: runs a show headless and writes what the display showed as PNG files.
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/dos_output_option.h"
#include "app/key_names.h"
#include "app/number_options.h"
#include "app/show_run.h"
#include "app/show_source.h"
#include "common/atomic_file.h"
#include "common/input_error.h"
#include "machine/host/host_machine.h"
#include "render/png_writer.h"
#include "render/text_screen.h"

namespace {

struct RenderOptions {
    std::string show;
    uint64_t frames = 700;
    uint64_t every = 1;
    std::vector<std::string> presses;
    std::string output;
    bool raw = false;
    render::DosOutputForm dosOutput = render::DosOutputForm::Text;
    // Overrides of the show's transition fields for this run; unset ones keep the show's.
    std::optional<unsigned> preEffect, openEffect, closeEffect;
    std::optional<unsigned> slideInStep, slideOutStep;
    uint32_t dacBlockNanosecondsPerEntry = pc::BiosCosts{}.dacBlockNanosecondsPerEntry;
    std::string cpu;
};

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

void applyOverrides(const RenderOptions& options, ShowData& data) {
    if (options.preEffect) data.preEffect = static_cast<uint8_t>(*options.preEffect);
    if (options.openEffect) data.openEffect = static_cast<uint8_t>(*options.openEffect);
    if (options.closeEffect) data.closeEffect = static_cast<uint8_t>(*options.closeEffect);
    if (options.slideInStep) data.slideInStep = static_cast<uint16_t>(*options.slideInStep);
    if (options.slideOutStep) data.slideOutStep = static_cast<uint16_t>(*options.slideOutStep);
}

using EffectNames = std::vector<std::pair<std::string, unsigned>>;

// An effect option takes the effect's name or any code byte; codes outside the show's
// tables select no effect, as they do in a show.
void addEffectOption(CLI::App* command, const std::string& name, std::optional<unsigned>& target,
                     const EffectNames& effects, const std::string& field) {
    std::string names;
    for (const auto& [effect, code] : effects) names += effect + " (" + std::to_string(code) + "), ";
    const CLI::Validator byName(
        [effects, names](std::string& value) -> std::string {
            for (const auto& [effect, code] : effects)
                if (CLI::detail::to_lower(value) == effect) value = std::to_string(code);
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

std::string frameFileName(uint64_t retrace) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(retrace));
    return name;
}

class FrameWriter : public pc::PcObserver {
public:
    FrameWriter(const RenderOptions& options, KeyScript& keys) : options_(options), keys_(keys) {}

    void retraceStarted(pc::VirtualPc& pc, const pc::ScanOutImage& image) override {
        if (image.retrace % options_.every == 0) {
            const std::filesystem::path file = std::filesystem::path(options_.output) / frameFileName(image.retrace);
            if (options_.raw && pc.vga().mode == 0x13) {
                render::writeIndexedPng(file, 320, 200, pc.memory().at(pc::frameMemoryLinear),
                                        pc.vga().dac.entries.data());
            } else {
                render::writeScanOutPng(file, image);
            }
            ++written_;
        }
        keys_.atRetrace(pc, image.retrace);
        if (image.retrace >= options_.frames) pc.requestStop();
    }

    uint64_t written() const { return written_; }

private:
    const RenderOptions& options_;
    KeyScript& keys_;
    uint64_t written_ = 0;
};

// What the keys left behind: the keystrokes still in the BIOS buffer, the shift and lock
// state, the lights and what the BIOS did besides.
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

int runRender(const RenderOptions& options) {
    if (options.output.empty()) throw InputError("the output path is empty: name a folder for the images");
    if (!dosOutputFormFitsStandardOutput(options.dosOutput)) return exitUsage;
    showfile::ShowImage show = loadShow(options.show);
    std::vector<KeyPress> presses;
    for (const std::string& text : options.presses) presses.push_back(parseKeyPress(text, "--press"));
    std::error_code error;
    std::filesystem::create_directories(options.output, error);
    if (error) throw InputError(options.output, "cannot create the output folder: " + error.message());

    applyOverrides(options, show.data());
    pc::PcSettings settings;
    settings.biosCosts.dacBlockNanosecondsPerEntry = options.dacBlockNanosecondsPerEntry;
    pc::VirtualPc pc(settings);
    KeyScript keys(std::move(presses));
    FrameWriter writer(options, keys);
    pc.addObserver(&writer);
    ShowRun machine(pc, show, cpuInstructionsPerSecond(options.cpu));
    keys.typeAhead(pc);
    const host::RunOutcome outcome = machine.run();

    const std::filesystem::path output(options.output);
    const pc::ScanOutImage last = pc.composeImage();
    render::writeScanOutPng(output / "last-screen.png", last);
    if (pc.vga().mode == 0x03)
        writeFileAtomically(output / "text-screen.txt",
                            render::textScreenAsPlainText(pc.memory().at(pc::textMemoryLinear)));
    const std::string dosOutput = render::dosOutputIn(pc.dosOutput(), options.dosOutput);
    std::fwrite(dosOutput.data(), 1, dosOutput.size(), stdout);
    std::fflush(stdout);
    std::fprintf(stderr, "retrace: %llu retraces, %llu images written to %s\n",
                 static_cast<unsigned long long>(outcome.retraces), static_cast<unsigned long long>(writer.written()),
                 options.output.c_str());
    reportKeyboard(pc);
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

}  // namespace

Command addRenderCommand(CLI::App& app) {
    auto options = std::make_shared<RenderOptions>();
    CLI::App* command = app.add_subcommand("render", "run a show headless and write its frames as PNG files");
    command->add_option("show", options->show, "show file to run (the built-in show when omitted)");
    command->add_option("-o,--output", options->output, "folder for the PNG files")->required();
    constexpr uint64_t anyCount = std::numeric_limits<uint64_t>::max();
    addWholeNumberOption(command, "--frames", options->frames, 1, anyCount,
                         "retraces to run before stopping (default 700, 10 s)");
    addWholeNumberOption(command, "--every", options->every, 1, anyCount, "write only every Nth retrace's image");
    command->add_option("--press", options->presses,
                        "press keys at retrace N: KEY@N (esc@300, ctrl+alt+del@300, raw:e1,1d,45@300), held with "
                        "KEY@N:700ms or KEY@N+50 (retraces); N 0 types ahead before the show");
    command->add_flag("--raw", options->raw,
                      "write video memory as a 320 x 200 indexed PNG with the DAC as palette, not the scan-out");
    addDosOutputOption(command, options->dosOutput);
    addEffectOption(command, "--pre-effect", options->preEffect, {{"none", 1}, {"fade", 2}}, "preEffect");
    addEffectOption(command, "--open-effect", options->openEffect,
                    {{"cut", 1}, {"fade", 2}, {"tiles", 3}, {"slide", 4}}, "openEffect");
    addEffectOption(command, "--close-effect", options->closeEffect,
                    {{"none", 1}, {"fade", 2}, {"tiles", 3}, {"slide", 4}}, "closeEffect");
    command
        ->add_option("--slide-in-step", options->slideInStep,
                     "override the show's slideInStep: scan lines the picture rises per retrace")
        ->check(CLI::Range(0u, 65535u))
        ->option_text("N");
    command
        ->add_option("--slide-out-step", options->slideOutStep,
                     "override the show's slideOutStep: scan lines the picture sinks per retrace")
        ->check(CLI::Range(0u, 65535u))
        ->option_text("N");
    // Up to a second per entry: beyond that a single fade step outlasts any run. Thousandths
    // of a microsecond, as DOSBox's measured figure has them.
    command
        ->add_option_function<std::string>(
            "--dac-block-cost",
            [options](const std::string& text) { options->dacBlockNanosecondsPerEntry = *parseMicroseconds(text); },
            "microseconds the BIOS takes per DAC entry it loads or reads (default 1.494, as DOSBox 0.74 "
            "takes; 61 shows every fade step and makes a fade last about a second)")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                if (parseMicroseconds(text)) return {};
                return "'" + text + "' is not a number of microseconds from 0 to 1000000, to three decimals";
            },
            "US"))
        ->option_text("US");
    addCpuOption(command, options->cpu);
    command->footer(
        "Images are named frame-NNNNNN.png by retrace number, counted from 1 at the first retrace of the run.\n"
        "last-screen.png holds the display when the run ended; text-screen.txt the text screen, if in text mode.\n"
        "Exit codes: the show's own code when it exits; 0 when stopped at --frames; 1 bad input; 2 usage; 3 reboot.");
    return {command, [options] { return runRender(*options); }};
}
