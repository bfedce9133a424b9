// Tunes the build imports, played by the player: a project's MIDI file (through a bank) and
// a DOSBox capture, built into a show file and run on the host and, on the runner, as the
// DOS build. The card hears the block's own writes at the block's own ticks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "authoring/project.h"
#include "authoring_project_fixture.h"
#include "dos_fixture.h"
#include "music/music_driver.h"
#include "music_fixture.h"
#include "pc/pit.h"
#include "pc/timing.h"
#include "showfile/show_file.h"

namespace {

using fixture::MidiTrack;
using fixture::TimedWrite;

// The card detection's writes come first, and once the tune has ended the silence
// (0xBD, then 0x40 + carrier, 0xA0 and 0xB0 of every voice) comes twice: at the tune's end
// and at the show's.
constexpr size_t detectionWrites = 6;
constexpr size_t silenceWrites = 1 + 3 * musicVoices;

struct Played {
    std::vector<pc::OplWrite> writes;
    host::RunOutcome outcome;
    std::string fault;
};

Played play(bool onRunner, const std::vector<uint8_t>& showFile, uint64_t escAt) {
    Played played;
    pc::OplWriteLog log;
    fixture::RunOptions options;
    options.keystrokesAt = {{escAt, fixture::escKeystroke}};
    options.beforeRun = [&log](pc::VirtualPc& pc) { pc.setOplRecorder(&log); };
    if (onRunner) {
        const fixture::DosRun dos = fixture::runExecutableOnRunner(showFile, options);
        played.outcome = dos.run.outcome;
        played.fault = dos.fault;
        if (!dos.strayWrites.empty()) played.fault += "stray writes: " + fixture::describe(dos.strayWrites);
    } else {
        played.outcome = fixture::runShow(showfile::parseShowFile(showFile, "show.exe"), options).outcome;
    }
    played.writes = log.writes;
    return played;
}

// The dot in which the PIT's interrupt for block tick `tick` comes. The block's tick 0 is the
// timer's first period after its load, and period n ends in the dot its last PIT clock ends
// in: the load's dot + ceil(n * divisor * 11077 / 525), a PIT clock being 11077 / 525 dots.
// The load's dot is unseen, so it comes from the first music write's dot and tick.
uint64_t periodEnd(uint64_t periods, uint16_t divisor) {
    const uint64_t clocks = periods * (divisor == 0 ? 65536u : divisor);
    return (clocks * pc::pitDotsNumerator + pc::pitDotsDenominator - 1) / pc::pitDotsDenominator;
}

std::vector<pc::OplWrite> expectedWrites(const std::vector<TimedWrite>& block, uint16_t divisor, uint64_t originDot) {
    const uint64_t loadDot = originDot - periodEnd(block.front().tick + 1, divisor);
    std::vector<pc::OplWrite> writes;
    for (const TimedWrite& w : block) writes.push_back({loadDot + periodEnd(w.tick + 1, divisor), w.reg, w.value});
    return writes;
}

std::string describe(const pc::OplWrite& w) {
    return std::to_string(w.index) + "=" + std::to_string(w.value) + " at dot " + std::to_string(w.dot);
}

// A tempo change after a second, two programs (the second an octave up), a chord of ten
// notes with a snare over it so that eleven want nine voices, and a last note after the chord.
std::vector<uint8_t> joinMidiTune() {
    MidiTrack tempo, melody, chord;
    tempo.tempo(0, 500000).tempo(192, 250000).end();
    melody.event(0, {0xC0, 5}).event(0, {0x90, 60, 100}).event(96, {0x80, 60, 0});
    melody.event(0, {0xC0, 1}).event(0, {0x90, 64, 90}).event(48, {0x80, 64, 0});
    melody.event(240, {0x90, 67, 110}).event(48, {0x80, 67, 0}).end();
    chord.event(0, {0xC1, 10});
    chord.event(192, {0x91, 48, 80});
    for (uint8_t i = 1; i < 10; ++i) chord.event(0, {uint8_t(48 + 3 * i), 80});
    chord.event(0, {0x99, 38, 120});
    chord.event(96, {0x81, 48, 0});
    for (uint8_t i = 1; i < 10; ++i) chord.event(0, {uint8_t(48 + 3 * i), 0});
    chord.event(0, {0x89, 38, 0}).end();
    return fixture::midiFile(1, 96, {tempo, melody, chord});
}

TEST(MusicJoin, ABuiltTuneReachesTheCardAtItsTicksOnBothMachines) {
    const struct {
        const char* name;
        std::string table;
        std::map<std::string, std::vector<uint8_t>> files;
        bool midi;
    } tunes[] = {
        {"a MIDI tune",
         "[music]\nfile = \"tune.mid\"\nbank = \"bank.op2\"\nloop = false\n",
         {{"tune.mid", joinMidiTune()}, {"bank.op2", fixture::genmidiBank()}},
         true},
        {"a DOSBox capture",
         "[music]\nfile = \"tune.dro\"\nloop = false\n",
         {{"tune.dro", fixture::dro2File({{0, 0x20, 0x01},
                                          {0, 0x40, 0x10},
                                          {0, 0xA0, 0x98},
                                          {0, 0xB0, 0x31},
                                          {250, 0xB0, 0x11},
                                          {251, 0xA1, 0x41},
                                          {252, 0xB1, 0x2A},
                                          {852, 0xB1, 0x0A},
                                          {855, 0xBD, 0x00}})}},
         false},
    };
    for (const auto& tune : tunes) {
        authoring::MemoryFiles files = fixture::smallProject(std::string(fixture::smallProjectBase) + tune.table);
        for (const auto& [name, bytes] : tune.files) files.files[name] = bytes;
        const authoring::BuiltShow built = authoring::buildProject(files);
        ASSERT_TRUE(built.music) << tune.name;
        if (tune.midi) {
            EXPECT_EQ(built.music->mostAtOnce, 11u) << tune.name << ": ten notes of a chord and a snare";
            EXPECT_EQ(built.music->notes, 14u) << tune.name;
        }
        const std::vector<TimedWrite> block = fixture::blockWrites(built.show.music);
        ASSERT_FALSE(block.empty()) << tune.name;
        MusicHeader header;
        std::memcpy(&header, built.show.music.data(), sizeof header);
        EXPECT_GE(header.pitDivisor, fastestMusicPitDivisor) << tune.name;
        // Each tune lasts under two seconds; the show ends at 3.5.
        ASSERT_LT(block.back().tick, 2000u) << tune.name;
        const std::vector<uint8_t> showFile = showfile::serializeShowFile(built.show);

        std::vector<Played> machines = {play(false, showFile, 250)};
        if (runner::available()) machines.push_back(play(true, showFile, 250));
        for (const Played& played : machines) {
            const std::string machine = std::string(tune.name) + (&played == &machines[0] ? ", host" : ", DOS");
            EXPECT_EQ(played.fault, "") << machine;
            EXPECT_EQ(played.outcome.end, pc::RunEnd::Exited) << machine;
            ASSERT_EQ(played.writes.size(), detectionWrites + block.size() + 2 * silenceWrites) << machine;
            const std::vector<pc::OplWrite> music(played.writes.begin() + detectionWrites,
                                                  played.writes.begin() + long(detectionWrites + block.size()));
            const std::vector<pc::OplWrite> expected = expectedWrites(block, header.pitDivisor, music.front().dot);
            const auto [at, want] = std::mismatch(music.begin(), music.end(), expected.begin());
            if (at != music.end())
                ADD_FAILURE() << machine << ": write " << (at - music.begin()) << " of " << music.size() << " is "
                              << describe(*at) << ", the block's is " << describe(*want) << " (tick "
                              << block[size_t(at - music.begin())].tick << ")";
            // The tune's last write lands before the show's end.
            EXPECT_LT(music.back().dot, pc::retraceStartDot(250)) << machine;
        }
        if (machines.size() == 2) {
            EXPECT_EQ(machines[1].outcome.retraces, machines[0].outcome.retraces) << tune.name;
            EXPECT_TRUE(machines[1].writes == machines[0].writes) << tune.name << ": the DOS build's writes and dots";
        }
    }
}

}  // namespace
