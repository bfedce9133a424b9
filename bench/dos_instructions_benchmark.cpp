// The DOS build's work per frame: instructions the player executes on the x86 runner
// between two retraces of the frame loop, for the built-in show's script, picture and
// cycles in the shipped geometry (327 path columns, glyphs of 17 x 19, band rows one
// screen row apart, two pixels a frame). Reported as counters; the time is the runner's,
// not a PC's.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "builtin/builtin_show.h"
#include "runner/dos_runner.h"
#include "showfile/show_file.h"

namespace {

// Keeps the instruction count at each retrace from `first` on and stops at `last`.
class InstructionsPerRetrace : public pc::PcObserver {
public:
    InstructionsPerRetrace(uint64_t first, uint64_t last) : first_(first), last_(last) {}
    void retraceStarted(pc::VirtualPc& pc, const pc::ScanOutImage& image) override {
        if (image.retrace >= first_) {
            counts.push_back(runner->instructions());
            // The bytes uploadCycles sends through port 0x3C9 in a frame: the active ranges.
            const auto& show = *reinterpret_cast<const ShowData*>(
                pc.memory().at(pc::linearAddress(host::loadSegment, 0) + showDataImageOffset));
            uint64_t bytes = 0;
            if (show.cycleTop != noCycle)
                for (unsigned slot = 0; slot <= show.cycleTop && slot < cycleSlots; ++slot)
                    bytes += show.cycleLength[slot];
            uploadBytes += bytes;
        }
        if (image.retrace >= last_) pc.requestStop();
    }

    const runner::DosRunner* runner = nullptr;
    std::vector<uint64_t> counts;
    uint64_t uploadBytes = 0;

private:
    uint64_t first_;
    uint64_t last_;
};

void dosInstructionsPerFrame(benchmark::State& state) {
    if (!runner::available()) {
        state.SkipWithError("no x86 emulator in this build");
        return;
    }
    showfile::ShowImage show = builtin::builtinShow();
    ShowData& data = show.data();
    data.glyphWidth = 17;
    data.glyphHeight = 19;
    data.pathWidth = 327;
    data.scrollSpeed = 2;
    data.rowSteps[0] = 0;
    for (unsigned row = 1; row < rowStepCount; ++row) data.rowSteps[row] = screenWidth;
    const std::vector<uint8_t> executable = showfile::serializeShowFile(show);
    std::vector<uint64_t> perFrame;
    double uploadBytesPerFrame = 0;
    for (auto _ : state) {
        pc::VirtualPc pc;
        // Well past the pre-show fade and the tile opening, into the frame loop.
        InstructionsPerRetrace observer(600, 900);
        pc.addObserver(&observer);
        runner::DosRunner dos(pc, executable);
        dos.countInstructions();
        observer.runner = &dos;
        benchmark::DoNotOptimize(dos.run());
        uploadBytesPerFrame = static_cast<double>(observer.uploadBytes) / static_cast<double>(observer.counts.size());
        perFrame.clear();
        for (size_t i = 1; i < observer.counts.size(); ++i)
            perFrame.push_back(observer.counts[i] - observer.counts[i - 1]);
    }
    std::sort(perFrame.begin(), perFrame.end());
    if (perFrame.empty()) return;
    state.counters["instructions/frame (median)"] = static_cast<double>(perFrame[perFrame.size() / 2]);
    state.counters["instructions/frame (min)"] = static_cast<double>(perFrame.front());
    state.counters["instructions/frame (max)"] = static_cast<double>(perFrame.back());
    state.counters["DAC bytes uploaded/frame"] = uploadBytesPerFrame;
}
BENCHMARK(dosInstructionsPerFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
