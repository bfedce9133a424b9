// What a buffer of the player's sound costs the audio thread: 480 frames (10 ms at 48 kHz) of
// the chip with a write every 50 us, far denser than any tune, through the queue and the pace;
// its time against the buffer's 10 ms is the share of one core the sound takes.
#include <benchmark/benchmark.h>

#include <vector>

#include "frontend/opl_write_queue.h"
#include "frontend/sound_stream.h"
#include "pc/timing.h"

namespace {

void soundBuffer(benchmark::State& state) {
    constexpr size_t frames = 480;
    constexpr int64_t writesPerBuffer = 200;
    constexpr uint64_t dotsPerBuffer = pc::dotsPerSecond / 100;
    frontend::OplWriteQueue queue;
    frontend::SoundStream stream(queue, 100);
    std::vector<int16_t> buffer(frames * 2);
    uint64_t dot = 0;
    int64_t clock = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int64_t i = 0; i < writesPerBuffer; ++i, dot += dotsPerBuffer / writesPerBuffer)
            queue.oplWritten({dot, static_cast<uint8_t>(i % 2 ? 0xB0 : 0xA0), static_cast<uint8_t>(0x20 | (i & 0x1F))});
        clock += frames;
        state.ResumeTiming();
        stream.fill(buffer.data(), frames, {true, clock, clock + 700});
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(soundBuffer)->Unit(benchmark::kMicrosecond);

}  // namespace
