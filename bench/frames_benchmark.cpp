// Headless speed of the built-in show: core frames plus the composition of every image.
#include <benchmark/benchmark.h>

#include "builtin/builtin_show.h"
#include "machine/host/host_machine.h"

namespace {

class StopAfter : public pc::PcObserver {
public:
    explicit StopAfter(uint64_t retraces) : retraces_(retraces) {}
    void retraceStarted(pc::VirtualPc& pc, const pc::ScanOutImage& image) override {
        benchmark::DoNotOptimize(image.pixels.data());
        if (image.retrace >= retraces_) pc.requestStop();
    }

private:
    uint64_t retraces_;
};

void headlessFrames(benchmark::State& state) {
    const std::vector<uint8_t> image = builtin::builtinShow().runnableImage();
    const uint64_t retraces = 700;
    for (auto _ : state) {
        pc::VirtualPc pc;
        StopAfter stop(retraces);
        const pc::ObserverRegistration watching = pc.addObserver(stop);
        host::HostMachine machine(pc, image);
        benchmark::DoNotOptimize(machine.run());
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(retraces) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(headlessFrames)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
