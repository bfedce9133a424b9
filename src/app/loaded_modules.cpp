// The program's side of its modules: the functions that need FFmpeg's libraries, libwebp or
// SDL, defined here by loading the module that holds them on first use, so that a command
// which never calls them never loads those libraries.
#include "app/modules/module_entries.h"
#include "common/loadable_module.h"

namespace {

template <typename Module>
const Module& module(const char* name, const char* entry, const std::string& purpose) {
    return *static_cast<const Module*>(common::moduleEntry(name, entry, purpose));
}

}  // namespace

namespace render {

std::unique_ptr<PictureSink> openVideoWriter(std::FILE* out, const std::filesystem::path& name,
                                           const VideoSettings& settings) {
    return module<VideoModule>("video", "retraceVideoModule", "writing " + name.string())
        .openVideoWriter(out, name, settings);
}

std::unique_ptr<PictureSink> openWebpWriter(std::FILE* out, const std::filesystem::path& name,
                                          const WebpSettings& settings) {
    return module<VideoModule>("video", "retraceVideoModule", "writing " + name.string())
        .openWebpWriter(out, name, settings);
}

std::unique_ptr<FrameSink> openFlacWriter(std::FILE* out, const std::filesystem::path& name, uint64_t originDot) {
    return module<VideoModule>("video", "retraceVideoModule", "writing " + name.string())
        .openFlacWriter(out, name, originDot);
}

}  // namespace render

namespace frontend {

// Without the window's module there is no window: the caller falls back to the terminal.
PlayResult playInWindow(pc::VirtualPc& pc, const std::function<host::RunOutcome()>& run, const PlayerOptions& options,
                        const std::atomic<bool>& interrupted) {
    const WindowModule* window = nullptr;
    try {
        window = &module<WindowModule>("window", "retraceWindowModule", "a window");
    } catch (const common::MissingPart& error) {
        return PlayResult{.end = PlayEnd::NoWindow, .outcome = {}, .problem = error.what()};
    }
    return window->playInWindow(pc, run, options, interrupted);
}

// Without the module there is no SDL to play through: the show plays silent, as without a device.
std::unique_ptr<PlayerSound> startPlayerSound(pc::VirtualPc& pc, LiveRun& live, const SoundOptions& options,
                                              std::string& silence) {
    if (!options.showHasMusic || options.mute) return nullptr;
    try {
        return module<WindowModule>("window", "retraceWindowModule", "sound")
            .startPlayerSound(pc, live, options, silence);
    } catch (const common::MissingPart& error) {
        silence = noSoundLine(error.what());
        return nullptr;
    }
}

}  // namespace frontend

std::unique_ptr<ClockedDosRun> openClockedDosRun(pc::VirtualPc& pc, std::span<const uint8_t> executable,
                                                 uint64_t instructionsPerSecond, bool dosBoxCycles) {
    const RunnerModule& runner = module<RunnerModule>("runner", "retraceRunnerModule", "--cpu");
    if (!runner.available()) throw common::MissingPart("--cpu needs the x86 emulator, which this build lacks");
    return runner.open(pc, executable, instructionsPerSecond, dosBoxCycles);
}
