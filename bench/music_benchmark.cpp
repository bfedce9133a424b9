// How long turning a tune into a music block takes, and how large the block is beside the
// MIDI file: the tests' dense ten-minute General MIDI tune (16 000 notes) through the bank
// of Debian's freedoom package, read, played on the nine voices and encoded.
#include <benchmark/benchmark.h>

#include "authoring/music/genmidi_bank.h"
#include "authoring/music/midi_opl.h"
#include "music_fixture.h"

namespace {

void importDenseTenMinuteTune(benchmark::State& state) {
    const std::vector<uint8_t> midi = fixture::denseGeneralMidiTune(16000, 600);
    const authoring::InstrumentBank bank = authoring::defaultInstrumentBank();
    std::vector<uint8_t> block;
    uint32_t dropped = 0;
    for (auto _ : state) {
        const authoring::MidiPlayback playback =
            authoring::playMidiOnOpl(authoring::readMidiFile(midi, "dense.mid"), bank, 100);
        block = authoring::encodeMusicBlock(playback.tune, true);
        dropped = playback.tune.notesDropped;
    }
    state.counters["midi_bytes"] = double(midi.size());
    state.counters["block_bytes"] = double(block.size());
    state.counters["notes_dropped"] = dropped;
}
BENCHMARK(importDenseTenMinuteTune)->Unit(benchmark::kMillisecond);

}  // namespace
