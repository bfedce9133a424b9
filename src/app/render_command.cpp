// retrace render: runs a show headless and writes what the display showed as PNG files.
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/commands.h"
#include "app/dos_output_option.h"
#include "app/export_formats.h"
#include "app/number_options.h"
#include "app/recording.h"
#include "app/run_options.h"
#include "common/atomic_file.h"
#include "common/input_error.h"
#include "machine/host/host_machine.h"
#include "render/crt_look.h"
#include "render/png_writer.h"
#include "render/text_screen.h"

namespace {

struct RenderOptions {
    RunOptions run;
    uint64_t frames = 700;
    uint64_t every = 1;
    std::string output;
    bool raw = false;
    render::Look look = render::Look::Sharp;
    // --frames given: a show that exits before it leaves its screen in the images up to it.
    bool framesPastTheEnd = false;
    render::DosOutputForm dosOutput = render::DosOutputForm::Text;
};

int runRender(const RenderOptions& options) {
    if (options.output.empty()) throw InputError("the output path is empty: name a folder for the images");
    if (!dosOutputFormFitsStandardOutput(options.dosOutput)) return exitUsage;
    if (options.raw && options.look == render::Look::Crt)
        throw InputError("--raw writes video memory, which has no look: leave out --raw or --look crt");
    ShowRun run(options.run);
    const OutputFolder output(options.output);
    const ExportFormat& format = exportFormatNamed(options.raw ? "raw" : "png");
    ExportSettings settings;
    settings.size = format.fourByThree;
    settings.look = options.look;
    settings.folder = &output;
    settings.pc = &run.pc();
    const std::unique_ptr<render::FrameSink> sink = format.open(nullptr, options.output, settings);
    render::FrameSchedule schedule = render::FrameSchedule::everyNth(options.every, options.frames);
    Recording recording(schedule, *sink, run.keys());
    const host::RunOutcome outcome = run.run(recording);
    if (options.framesPastTheEnd && outcome.end == pc::RunEnd::Exited)
        recording.recordScreenLeft(run.pc(), ScreenLeft::Blinking);
    sink->finish(0);
    recording.clearProgress();
    pc::VirtualPc& pc = run.pc();

    const pc::ScanOutImage last = pc.composeImage();
    if (options.look == render::Look::Crt) {
        std::vector<uint32_t> rgb;
        render::drawCrtLook(last, settings.size.width, settings.size.height, rgb);
        render::writeRgbPng(output, "last-screen.png", settings.size.width, settings.size.height, rgb.data());
    } else {
        render::writeScanOutPng(output, "last-screen.png", last);
    }
    if (pc.vga().mode == 0x03)
        output.write("text-screen.txt", render::textScreenAsPlainText(pc.memory().at(pc::textMemoryLinear)));
    const std::string dosOutput = render::dosOutputIn(pc.dosOutput(), options.dosOutput, options.run.ansiSys);
    std::fwrite(dosOutput.data(), 1, dosOutput.size(), stdout);
    std::fflush(stdout);
    std::fprintf(stderr, "retrace: %llu retraces, %llu images written to %s\n",
                 static_cast<unsigned long long>(outcome.retraces),
                 static_cast<unsigned long long>(sink->framesInFile().value_or(0)), options.output.c_str());
    reportKeyboard(pc);
    return runEndExitCode(outcome);
}

}  // namespace

Command addRenderCommand(CLI::App& app) {
    auto options = std::make_shared<RenderOptions>();
    CLI::App* command = app.add_subcommand("render", "run a show headless and write its frames as PNG files");
    addShowArgument(command, options->run);
    command->add_option("-o,--output", options->output, "folder for the PNG files")->required();
    constexpr uint64_t anyCount = std::numeric_limits<uint64_t>::max();
    addWholeNumberOption(command, "--frames", options->frames, 1, anyCount,
                         "retraces to run before stopping (default 700, 10 s)");
    addWholeNumberOption(command, "--every", options->every, 1, anyCount, "write only every Nth retrace's image");
    command->add_flag("--raw", options->raw,
                      "write video memory as a 320 x 200 indexed PNG with the DAC as palette, not the scan-out");
    addLookOption(command, options->look, "as RGB PNGs of 1600 x 1200");
    addDosOutputOption(command, options->dosOutput);
    addRunOptions(command, options->run);
    command->footer(
        "Images are named frame-NNNNNN.png by retrace number, counted from 1 at the first retrace of the run.\n"
        "A show that exits before --frames leaves its screen in the images up to it, blinking as the monitor shows "
        "it.\n"
        "last-screen.png holds the display when the run ended; text-screen.txt the text screen, if in text mode.\n"
        "Exit codes: the show's own code when it exits; 0 when stopped at --frames; 1 bad input; 2 usage; 3 reboot.");
    return {command, [options, command] {
                options->framesPastTheEnd = command->count("--frames") > 0;
                return runRender(*options);
            }};
}
