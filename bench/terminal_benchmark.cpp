// What the built-in show costs in a terminal: the half-block painter's bytes per frame, the
// cells that change, and its time per frame, once the opening is over.
#include <benchmark/benchmark.h>

#include "builtin/builtin_show.h"
#include "frontend/terminal_painter.h"
#include "frontend/terminal_picture.h"
#include "machine/host/host_machine.h"

namespace {

constexpr uint64_t firstRetrace = 420;  // the DOS prompt, the fade and the opening are over
constexpr uint64_t lastRetrace = 2520;  // 30 seconds of scroll text after that

class PaintEachFrame : public pc::PcObserver {
public:
    PaintEachFrame(frontend::TerminalSize size, frontend::CellSampling sampling)
        : size_(size), sampling_(sampling), painter_(frontend::makePainter(frontend::Graphics::HalfBlocks, sampling)) {}

    void retraceStarted(pc::VirtualPc& pc, const pc::ScanOutImage& image) override {
        if (image.retrace >= lastRetrace) pc.requestStop();
        if (image.retrace < firstRetrace) return;
        display::composeFrame(pc, image, frame_);
        out_.clear();
        const auto start = std::chrono::steady_clock::now();
        painter_->paint(frame_, size_, out_);
        paintTime += std::chrono::steady_clock::now() - start;
        bytes += out_.size();
        ++frames;
        frontend::composeCells(frame_, size_.columns, size_.rows, size_.cell, sampling_, grid_);
        if (previous_.cells.size() == grid_.cells.size())
            for (size_t i = 0; i < grid_.cells.size(); ++i) changedCells += !(grid_.cells[i] == previous_.cells[i]);
        std::swap(grid_, previous_);
    }

    std::chrono::nanoseconds paintTime{0};
    uint64_t bytes = 0;
    uint64_t frames = 0;
    uint64_t changedCells = 0;

private:
    frontend::TerminalSize size_;
    frontend::CellSampling sampling_;
    std::unique_ptr<frontend::TerminalPainter> painter_;
    display::Frame frame_;
    std::string out_;
    frontend::CellGrid grid_, previous_;
};

void terminalHalfBlocks(benchmark::State& state) {
    const std::vector<uint8_t> image = builtin::builtinShow().runnableImage();
    const frontend::TerminalSize size{static_cast<unsigned>(state.range(0)), static_cast<unsigned>(state.range(1))};
    double bytesPerFrame = 0, microsecondsPerFrame = 0, cellsPerFrame = 0;
    for (auto _ : state) {
        pc::VirtualPc pc;
        PaintEachFrame paint(size, state.range(2) ? frontend::CellSampling::Average : frontend::CellSampling::Nearest);
        const pc::ObserverRegistration watching = pc.addObserver(paint);
        host::HostMachine machine(pc, image);
        benchmark::DoNotOptimize(machine.run());
        bytesPerFrame = double(paint.bytes) / paint.frames;
        cellsPerFrame = double(paint.changedCells) / paint.frames;
        microsecondsPerFrame = std::chrono::duration<double, std::micro>(paint.paintTime).count() / paint.frames;
    }
    state.counters["bytes/frame"] = bytesPerFrame;
    state.counters["paint us/frame"] = microsecondsPerFrame;
    state.counters["cells/frame"] = cellsPerFrame;
}
// Columns, rows, and 0 for nearest pixels, 1 for averages.
BENCHMARK(terminalHalfBlocks)
    ->ArgNames({"columns", "rows", "average"})
    ->Args({160, 50, 0})
    ->Args({160, 50, 1})
    ->Args({80, 24, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
