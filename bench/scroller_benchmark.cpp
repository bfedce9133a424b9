// The core's cost of one scroller frame without its retrace wait: feed, shift, draw, upload
// and tick, on the virtual PC. The steps run from inside the first retrace wait of a show,
// where the machine services are live, and the run is stopped afterwards. That wait comes
// in the opening, before runShow has prepared the slots, so the steps prepare them and the
// band first, as runShow does before its first frame.
#include <benchmark/benchmark.h>

#include "builtin/builtin_show.h"
#include "machine/host/host_machine.h"
#include "palette/palette_cycling.h"
#include "scroller/scroller_frame.h"

namespace {

class FrameSteps : public pc::PcObserver {
public:
    explicit FrameSteps(benchmark::State& state) : state_(state) {}
    void retraceStarted(pc::VirtualPc& pc, const pc::ScanOutImage&) override {
        const Band band = prepareScroller();
        prepareCycles();
        for (auto _ : state_) {
            feedGlyph(band, 'A');
            shiftScroll(band);
            drawScroller(band);
            uploadCycles();
            tickCycles();
        }
        pc.requestStop();
    }

private:
    benchmark::State& state_;
};

void runFrames(benchmark::State& state, const showfile::ShowImage& show, unsigned pixels) {
    pc::VirtualPc pc(pc::PcSettings{.biosCosts = {.dacBlockNanosecondsPerEntry = 0}});
    FrameSteps steps(state);
    const pc::ObserverRegistration watching = pc.addObserver(steps);
    host::HostMachine machine(pc, show.runnableImage());
    machine.run();
    state.counters["band pixels"] = pixels;
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The built-in show: G 17, H 19, P 327, with the two ranges its script cycles (48 colours).
void shippedGeometry(benchmark::State& state) {
    runFrames(state, builtin::builtinShow(), 327 * 19);
}
BENCHMARK(shippedGeometry)->Unit(benchmark::kMicrosecond);

// The largest valid band, 50 rows of 623 + 17 bytes (the whole scrollBuffer), with no slot
// or with all 20 slots cycling colours 0 to 254, the most palette work a frame can have.
void largestBand(benchmark::State& state) {
    showfile::ShowImage show = builtin::builtinShow();
    ShowData& d = show.data();
    d.glyphHeight = 50;
    d.glyphWidth = 17;
    d.pathWidth = 623;
    for (unsigned c = 0; c < d.pathWidth; ++c)
        d.pathColumns[c] = static_cast<uint16_t>(100 * screenWidth + c * screenWidth / d.pathWidth);
    d.scrollScript[0] = 'A';
    d.scrollScript[1] = Restart;
    const auto slots = static_cast<unsigned>(state.range(0));
    d.cycleTop = static_cast<uint16_t>(slots - 1);
    for (unsigned s = 0; s < slots; ++s) {
        d.cycleFirst[s] = 0;
        d.cycleStart[s] = 0;
        d.cycleEnd[s] = 765;
        d.cycleLength[s] = 765;
        d.cycleDelay[s] = 0;
        d.cycleCountdown[s] = 0;
    }
    runFrames(state, show, 623 * 50);
}
BENCHMARK(largestBand)->ArgName("slots")->Arg(0)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
