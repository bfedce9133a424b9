// The looks of an exported frame at 1600 x 1200, the video's size: the sharp look's nearest
// neighbours beside the CRT look's scan lines, from one retrace of the built-in show.
#include <benchmark/benchmark.h>

#include "builtin/builtin_show.h"
#include "machine/host/host_machine.h"
#include "render/crt_look.h"
#include "render/scaled_picture.h"

namespace {

class KeepRetrace : public pc::PcObserver {
public:
    explicit KeepRetrace(uint64_t retrace) : retrace_(retrace) {}
    void retraceStarted(pc::VirtualPc& pc, const pc::ScanOutImage& image) override {
        if (image.retrace < retrace_) return;
        kept = image;
        pc.requestStop();
    }
    pc::ScanOutImage kept;

private:
    uint64_t retrace_;
};

const pc::ScanOutImage& harbourAtEightSeconds() {
    static const pc::ScanOutImage image = [] {
        pc::VirtualPc pc;
        KeepRetrace keep(562);
        const pc::ObserverRegistration watching = pc.addObserver(keep);
        host::HostMachine machine(pc, builtin::builtinShow().runnableImage());
        machine.run();
        return keep.kept;
    }();
    return image;
}

void sharpLook(benchmark::State& state) {
    display::Frame frame;
    frame.image = harbourAtEightSeconds();
    render::FrameScaler scaler({1600, 1200}, display::Look::Sharp);
    for (auto _ : state) {
        const render::ScaledPicture& picture = scaler.scale(frame);
        benchmark::DoNotOptimize(picture.indices.data());
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(sharpLook)->Unit(benchmark::kMillisecond);

void crtLook(benchmark::State& state) {
    const pc::ScanOutImage& image = harbourAtEightSeconds();
    std::vector<uint32_t> rgb;
    for (auto _ : state) {
        render::drawCrtLook(image, 1600, 1200, rgb);
        benchmark::DoNotOptimize(rgb.data());
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(crtLook)->Unit(benchmark::kMillisecond);

}  // namespace
