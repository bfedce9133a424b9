// The DOS build's work per frame: instructions the player executes on the x86 runner
// between two retraces of the frame loop, for the built-in show's script, picture and
// cycles in the shipped geometry (327 path columns, glyphs of 17 x 19, band rows one
// screen row apart, two pixels a frame), and where they go, function by function of the
// player. A rep string instruction counts once per element, as DOSBox charges it. Reported
// as counters; the time is the runner's, not a PC's.
//
// Beside the instructions: the stores into video memory a frame and the screen pixels that
// changed, and from both an estimate of a frame's time on a 386SX-16 with an 8-bit ISA VGA:
// 4 clocks an instruction (the frame's mix by Intel's 386 timings, one clock more for a
// prefix) at 16 MHz, plus 1 us for each store into video memory. An 8-bit ISA memory cycle
// is 6 bus clocks at 8.33 MHz, 0.72 us, before the wait states the VGA adds while it reads
// its memory for the display; IBM's own VGA for the ISA bus is an 8-bit card.
//
// With music (the dense hand-made tune of tools/dense_music_show.cpp, a nine-voice chord
// every 8 ticks), the timer interrupt's instructions a second are reported beside the
// frame's: the frame's count then holds the interrupts that fell in it.
#include <benchmark/benchmark.h>
#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>

#include "builtin/builtin_show.h"
#include "machine/dos/player_layout.h"
#include "music_block_fixture.h"
#include "pc/timing.h"
#include "runner/dos_runner.h"
#include "showfile/show_file.h"

namespace {

constexpr uint64_t firstRetrace = 600;
constexpr uint64_t lastRetrace = 900;
constexpr double clocksPerInstruction = 4;
constexpr double clocksPerMicrosecond = 16;
constexpr double videoStoreMicroseconds = 1;

// Keeps the instruction count at each retrace of the window, and the counts by address
// at its two ends.
class InstructionsPerRetrace : public pc::PcObserver {
public:
    void retraceStarted(pc::VirtualPc& pc, const pc::ScanOutImage& image) override {
        if (image.retrace >= firstRetrace) {
            counts.push_back(runner->instructions());
            stores.push_back(runner->storesCounted());
            const uint8_t* screen = pc.memory().at(pc::frameMemoryLinear);
            if (!previousScreen.empty())
                changedPixels.push_back(static_cast<uint64_t>(
                    std::inner_product(screen, screen + screenBytes, previousScreen.begin(), uint64_t{0}, std::plus<>(),
                                       [](uint8_t a, uint8_t b) { return uint64_t{a != b}; })));
            previousScreen.assign(screen, screen + screenBytes);
            interruptCounts.push_back(runner->interruptInstructions());
            // The bytes uploadCycles sends through port 0x3C9 in a frame: the active ranges.
            const auto& show = *reinterpret_cast<const ShowData*>(
                pc.memory().at(pc::linearAddress(host::loadSegment, 0) + showDataImageOffset));
            uint64_t bytes = 0;
            if (show.cycleTop != noCycle)
                for (unsigned slot = 0; slot <= show.cycleTop && slot < cycleSlots; ++slot)
                    bytes += show.cycleLength[slot];
            uploadBytes += bytes;
        }
        if (image.retrace == firstRetrace) atFirst = runner->instructionsByAddress();
        if (image.retrace >= lastRetrace) {
            atLast = runner->instructionsByAddress();
            pc.requestStop();
        }
    }

    const runner::DosRunner* runner = nullptr;
    std::vector<uint64_t> counts;
    std::vector<uint64_t> stores;
    std::vector<uint64_t> changedPixels;
    std::vector<uint8_t> previousScreen;
    std::vector<uint64_t> interruptCounts;
    uint64_t uploadBytes = 0;
    std::unordered_map<uint32_t, uint64_t> atFirst, atLast;
};

// The player's functions by their offset in its segment, from the linker's symbol list.
std::map<uint32_t, std::string> playerFunctions() {
    std::map<uint32_t, std::string> functions;
    std::ifstream map(RETRACE_DOS_PLAYER_MAP);
    std::string line;
    while (std::getline(map, line)) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (!(fields >> address >> type >> name) || (type != "t" && type != "T")) continue;
        int status = 0;
        char* demangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
        if (status == 0) {
            name = demangled;
            name = name.substr(0, name.find('('));
        }
        std::free(demangled);
        functions[static_cast<uint32_t>(std::stoul(address, nullptr, 16))] = name;
    }
    return functions;
}

enum class Music { None, DenseTune };

void countDosInstructions(benchmark::State& state, Music music) {
    if (!runner::available()) {
        state.SkipWithError("no x86 emulator in this build");
        return;
    }
    showfile::ShowImage show = builtin::builtinShow();
    // The frame's own work alone, without the built-in show's tune; the dense tune is the
    // measure of music.
    show.music.clear();
    ShowData& data = show.data();
    data.glyphWidth = 17;
    data.glyphHeight = 19;
    data.pathWidth = 327;
    data.scrollSpeed = 2;
    data.rowSteps[0] = 0;
    for (unsigned row = 1; row < rowStepCount; ++row) data.rowSteps[row] = screenWidth;
    const std::vector<uint8_t> executable =
        music == Music::None ? showfile::serializeShowFile(show)
                             : fixture::showFileWithMusic(show, fixture::musicBlock(fixture::denseTune(8)));
    double interruptInstructionsPerSecond = 0;
    std::vector<uint64_t> perFrame, storesPerFrame, changedPerFrame;
    double uploadBytesPerFrame = 0;
    std::map<std::string, uint64_t> byFunction;
    for (auto _ : state) {
        pc::VirtualPc pc;
        // Well past the pre-show fade and the tile opening, into the frame loop.
        InstructionsPerRetrace observer;
        const pc::ObserverRegistration watching = pc.addObserver(observer);
        runner::DosRunner dos(pc, executable);
        dos.countInstructions(runner::DosRunner::Where::ByAddress);
        dos.countStoresInto(runner::Region{pc::frameMemoryLinear, pc::frameMemoryLinear + 0x10000});
        observer.runner = &dos;
        benchmark::DoNotOptimize(dos.run());
        uploadBytesPerFrame = static_cast<double>(observer.uploadBytes) / static_cast<double>(observer.counts.size());
        perFrame.clear();
        storesPerFrame.clear();
        for (size_t i = 1; i < observer.counts.size(); ++i) {
            perFrame.push_back(observer.counts[i] - observer.counts[i - 1]);
            storesPerFrame.push_back(observer.stores[i] - observer.stores[i - 1]);
        }
        changedPerFrame = observer.changedPixels;
        const double seconds = static_cast<double>((observer.counts.size() - 1) * pc::dotsPerFrame) /
                               static_cast<double>(pc::dotsPerSecond);
        interruptInstructionsPerSecond =
            static_cast<double>(observer.interruptCounts.back() - observer.interruptCounts.front()) / seconds;

        const std::map<uint32_t, std::string> functions = playerFunctions();
        const uint32_t player = pc::linearAddress(host::loadSegment, 0) + dos::playerImageOffset;
        byFunction.clear();
        for (const auto& [linear, count] : observer.atLast) {
            const auto before = observer.atFirst.find(linear);
            const uint64_t inWindow = count - (before == observer.atFirst.end() ? 0 : before->second);
            auto function = functions.upper_bound(linear - player);
            const bool known = linear >= player && function != functions.begin();
            byFunction[known ? (--function)->second : "outside the player"] += inWindow;
        }
    }
    if (perFrame.empty() || changedPerFrame.empty()) return;
    // The estimate frame by frame, before the lists are sorted.
    std::vector<double> microseconds;
    for (size_t i = 0; i < perFrame.size(); ++i)
        microseconds.push_back(static_cast<double>(perFrame[i]) * clocksPerInstruction / clocksPerMicrosecond +
                               static_cast<double>(storesPerFrame[i]) * videoStoreMicroseconds);
    const auto median = [](std::vector<uint64_t>& values) {
        std::sort(values.begin(), values.end());
        return static_cast<double>(values[values.size() / 2]);
    };
    std::sort(microseconds.begin(), microseconds.end());
    state.counters["video memory stores/frame (median)"] = median(storesPerFrame);
    state.counters["changed pixels/frame (median)"] = median(changedPerFrame);
    state.counters["stores/changed pixels"] = median(storesPerFrame) / median(changedPerFrame);
    state.counters["386SX-16, 8-bit ISA VGA: us/frame (median)"] = microseconds[microseconds.size() / 2];
    std::sort(perFrame.begin(), perFrame.end());
    state.counters["instructions/frame (median)"] = static_cast<double>(perFrame[perFrame.size() / 2]);
    state.counters["instructions/frame (min)"] = static_cast<double>(perFrame.front());
    state.counters["instructions/frame (max)"] = static_cast<double>(perFrame.back());
    state.counters["DAC bytes uploaded/frame"] = uploadBytesPerFrame;
    if (music != Music::None) {
        state.counters["music: instructions/s"] = interruptInstructionsPerSecond;
        state.counters["frame: instructions/s (median)"] =
            static_cast<double>(perFrame[perFrame.size() / 2]) * pc::dotsPerSecond / pc::dotsPerFrame;
    }
    for (const auto& [name, count] : byFunction)
        if (count != 0)
            state.counters["  in " + name] = static_cast<double>(count) / static_cast<double>(perFrame.size());
}
void dosInstructionsPerFrame(benchmark::State& state) {
    countDosInstructions(state, Music::None);
}
BENCHMARK(dosInstructionsPerFrame)->Unit(benchmark::kMillisecond)->Iterations(1);

void dosInstructionsPerFrameWithMusic(benchmark::State& state) {
    countDosInstructions(state, Music::DenseTune);
}
BENCHMARK(dosInstructionsPerFrameWithMusic)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
