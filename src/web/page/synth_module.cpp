// The synthesizer as the page's AudioWorklet runs it: a WebAssembly module of its own, with
// no imports, so that the worklet's scope (which has no page and no player) can instantiate
// it from its bytes. One chip, and a buffer of samples the worklet reads after each render.
#include <stdint.h>

#include "synth/opl_synth.h"

namespace {

// A render quantum of the Web Audio API is 128 frames; the buffer takes a few.
constexpr uint32_t bufferSamples = 1024;

synth::OplSynth chip;
float samples[bufferSamples];

}  // namespace

extern "C" {

__attribute__((export_name("synth_reset"))) void synthReset() {
    chip.reset();
}

__attribute__((export_name("synth_write"))) void synthWrite(uint32_t index, uint32_t value) {
    chip.write(static_cast<uint8_t>(index), static_cast<uint8_t>(value));
}

// The next `count` samples (at most the buffer's) as -1..1, the chip's 16 bits scaled.
__attribute__((export_name("synth_render"))) float* synthRender(uint32_t count) {
    if (count > bufferSamples) count = bufferSamples;
    for (uint32_t i = 0; i < count; ++i) samples[i] = static_cast<float>(chip.nextSample()) / 32768.0f;
    return samples;
}

}  // extern "C"
