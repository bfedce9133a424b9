// Frames a second of the built-in show as render and export write it, each beside the
// same run with nothing written: PNG files of the scan-out, raw PNGs of video memory, a
// GIF, an MP4 and a WebP. The counters give the frames written a second and the file sizes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "builtin/builtin_show.h"
#include "common/atomic_file.h"
#include "machine/host/host_machine.h"
#include "pc/timing.h"
#include "render/frame_schedule.h"
#include "render/gif_writer.h"
#include "render/png_files.h"
#include "render/video_writer.h"
#include "render/webp_writer.h"

namespace {

namespace fs = std::filesystem;

const fs::path& scratch() {
    static const fs::path folder = [] {
        const fs::path path = fs::temp_directory_path() / ("retrace-bench-" + std::to_string(::getpid()));
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

// Runs the built-in show for `retraces`, handing each retrace to `frame`; `wants` decides
// which retraces are composed.
class Run : public pc::PcObserver {
public:
    Run(uint64_t retraces, std::function<bool(const pc::VirtualPc&, uint64_t)> wants,
        std::function<void(pc::VirtualPc&, const pc::ScanOutImage&)> frame)
        : retraces_(retraces), wants_(std::move(wants)), frame_(std::move(frame)) {}
    bool wantsImage(const pc::VirtualPc& pc, uint64_t retrace) const override { return wants_(pc, retrace); }
    void retraceStarted(pc::VirtualPc& pc, const pc::ScanOutImage& image) override {
        frame_(pc, image);
        if (image.retrace >= retraces_) pc.requestStop();
    }
    void go() {
        static const std::vector<uint8_t> show = builtin::builtinShow().runnableImage();
        pc::VirtualPc pc;
        const pc::ObserverRegistration watching = pc.addObserver(*this);
        host::HostMachine machine(pc, show);
        machine.run();
    }

private:
    uint64_t retraces_;
    std::function<bool(const pc::VirtualPc&, uint64_t)> wants_;
    std::function<void(pc::VirtualPc&, const pc::ScanOutImage&)> frame_;
};

constexpr uint64_t renderRetraces = 700;

std::string frameName(uint64_t retrace) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(retrace));
    return name;
}

// A new folder for each run, so each frame gets a new name, as render writes them:
// replacing a file makes the file system flush it first, which a render never asks for.
void clearFrames(benchmark::State& state) {
    state.PauseTiming();
    fs::remove_all(scratch() / "frames");
    fs::create_directories(scratch() / "frames");
    state.ResumeTiming();
}

void reportRate(benchmark::State& state, uint64_t frames) {
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(frames * state.iterations()), benchmark::Counter::kIsRate);
}

// state.range(0): 1 writes the files, 0 runs the same retraces and writes nothing.
void renderPng(benchmark::State& state) {
    const bool write = state.range(0) != 0;
    for (auto _ : state) {
        clearFrames(state);
        const OutputFolder folder(scratch() / "frames");
        render::PngFiles files(folder);
        Run run(
            renderRetraces, [](const pc::VirtualPc&, uint64_t) { return true; },
            [&](pc::VirtualPc&, const pc::ScanOutImage& image) {
                if (write) files.writeScanOut(frameName(image.retrace), image);
                benchmark::DoNotOptimize(image.pixels.data());
            });
        run.go();
        files.wait();
    }
    reportRate(state, renderRetraces);
}
BENCHMARK(renderPng)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// --raw: video memory in mode 0x13, no composition. state.range(1) retraces: the rate stays
// the same however many files the folder already holds.
void renderRaw(benchmark::State& state) {
    const bool write = state.range(0) != 0;
    const uint64_t retraces = static_cast<uint64_t>(state.range(1));
    for (auto _ : state) {
        clearFrames(state);
        const OutputFolder folder(scratch() / "frames");
        render::PngFiles files(folder);
        Run run(
            retraces, [](const pc::VirtualPc& pc, uint64_t) { return pc.vga().mode != 0x13; },
            [&](pc::VirtualPc& pc, const pc::ScanOutImage& image) {
                if (!write) return;
                if (pc.vga().mode == 0x13) {
                    files.writeVideoMemory(frameName(image.retrace), pc.memory().at(pc::frameMemoryLinear),
                                           pc.vga().dac.entries.data());
                } else {
                    files.writeScanOut(frameName(image.retrace), image);
                }
            });
        run.go();
        files.wait();
    }
    reportRate(state, retraces);
}
BENCHMARK(renderRaw)
    ->ArgsProduct({{1}, {700, 2800, 11200}})
    ->Args({0, 700})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// An export of `retraces` at the format's default rate and size, as retrace export runs it.
void exportTo(benchmark::State& state, const std::string& name, uint64_t retraces, render::FrameRate rate,
              render::FrameSize size,
              const std::function<std::unique_ptr<render::PictureSink>(std::FILE*, const fs::path&)>& open) {
    const bool write = state.range(0) != 0;
    const fs::path file = scratch() / name;
    uint64_t frames = 0;
    for (auto _ : state) {
        render::FrameSchedule schedule(1, retraces, rate);
        frames = schedule.frameCount();
        display::Frame frame;
        render::FrameScaler scaler(size, display::Look::Sharp);
        auto body = [&](std::FILE* out) {
            std::unique_ptr<render::PictureSink> sink = write ? open(out, file) : nullptr;
            Run run(
                retraces,
                // As the recording does: the PC composes each frame straight into it.
                [&](const pc::VirtualPc&, uint64_t) { return false; },
                [&](pc::VirtualPc& pc, const pc::ScanOutImage& image) {
                    if (schedule.done() || schedule.nextRetrace() != image.retrace) return;
                    display::composeFrame(pc, frame, true);
                    const render::ScaledPicture& picture = scaler.scale(frame);
                    if (sink)
                        sink->addFrame(picture,
                                       {schedule.frame(), (image.retrace - 1) * pc::dotsPerFrame, image.retrace});
                    benchmark::DoNotOptimize(picture.indices.data());
                    schedule.advance();
                });
            run.go();
            if (sink) sink->finish(retraces * pc::dotsPerFrame);
        };
        writeFileAtomically(file, body);
    }
    reportRate(state, frames);
    if (write) state.counters["bytes"] = static_cast<double>(fs::file_size(file));
}

void exportGif(benchmark::State& state) {
    exportTo(state, "show.gif", renderRetraces, {125875, 3592}, {640, 480}, [](std::FILE* out, const fs::path& name) {
        return render::openGifWriter(out, name, {640, 480, true});
    });
}
BENCHMARK(exportGif)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void exportMp4(benchmark::State& state) {
    exportTo(state, "show.mp4", 210, render::retraceRate, {1600, 1200}, [](std::FILE* out, const fs::path& name) {
        return render::openVideoWriter(out, name, {1600, 1200, render::retraceRate, render::VideoCodec::H264, "mp4"});
    });
}
BENCHMARK(exportMp4)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void exportWebp(benchmark::State& state) {
    exportTo(state, "show.webp", 210, render::retraceRate, {640, 480}, [](std::FILE* out, const fs::path& name) {
        return render::openWebpWriter(out, name, {640, 480, true});
    });
}
BENCHMARK(exportWebp)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
