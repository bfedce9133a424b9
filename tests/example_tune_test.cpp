// The example show's tune, examples/harbour/tune.mid, and the bank it plays through: the
// committed files are the composer's, and the tune fits the OPL2 and loops on the bar.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "authoring/music/genmidi_bank.h"
#include "authoring/music/midi_file.h"
#include "authoring/music/midi_opl.h"
#include "common/atomic_file.h"

namespace {

namespace fs = std::filesystem;

const fs::path example = fs::path(RETRACE_SOURCE_DIR) / "examples/harbour";

double seconds(const authoring::MidiTime& time) {
    return double(time.numerator) / double(time.denominator);
}

TEST(ExampleTune, TheComposerWritesTheCommittedTuneAndBank) {
    if (!fs::exists(authoring::defaultBankFiles[0])) GTEST_SKIP() << "no freedoom package";
    const fs::path folder = fs::temp_directory_path() / ("retrace-compose-test-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    ASSERT_EQ(std::system((std::string(RETRACE_COMPOSE_TUNE) + " " + folder.string()).c_str()), 0);
    for (const char* name : {"tune.mid", "genmidi.op2"})
        EXPECT_EQ(readWholeFile(folder / name), readWholeFile(example / name))
            << name << " differs: run compose_harbour_tune examples/harbour";
    fs::remove_all(folder);
}

// Faults are the composer's: a chord that overlaps the next, a part that outlasts the bar,
// a lead-in or a tail of silence that the loop would make a gap of.
TEST(ExampleTune, EveryNoteFindsAVoiceAndTheTuneLoopsOnTheBar) {
    const authoring::MidiTune midi = authoring::readMidiFile(readWholeFile(example / "tune.mid"), "tune.mid");
    const authoring::InstrumentBank bank =
        authoring::readInstrumentBank(readWholeFile(example / "genmidi.op2"), "genmidi.op2");
    const authoring::MidiPlayback playback = authoring::playMidiOnOpl(midi, bank, 100);
    EXPECT_EQ(playback.tune.notesDropped, 0u);
    EXPECT_EQ(playback.drumsUnplayed, 0u);
    // One voice of the nine stays spare for the release of a note just let go.
    EXPECT_LE(playback.mostAtOnce, 8u);
    EXPECT_GT(playback.notes, 200u) << "the whole tune, not its first bars";

    // 24 bars of 4 beats at 72 a minute, as near as a tempo in whole microseconds a beat
    // comes (833 333): 32 us short.
    EXPECT_NEAR(seconds(midi.end), 24 * 4 * 60.0 / 72, 0.0001);
    double firstOn = 1e9, lastOff = 0;
    std::map<int, double> sounding;  // channel << 8 | key: since when
    for (const authoring::MidiMessage& m : midi.messages) {
        const int kind = m.status & 0xF0, key = (m.status & 0x0F) << 8 | m.data1;
        if (kind == 0x90 && m.data2) {
            EXPECT_FALSE(sounding.count(key)) << "key " << (key & 0xFF) << " struck again while it sounds";
            sounding[key] = seconds(m.time);
            firstOn = std::min(firstOn, seconds(m.time));
        } else if (kind == 0x80 || kind == 0x90) {
            EXPECT_TRUE(sounding.erase(key)) << "key " << (key & 0xFF) << " let go, never struck";
            lastOff = std::max(lastOff, seconds(m.time));
        }
    }
    EXPECT_TRUE(sounding.empty()) << sounding.size() << " notes still sound at the end";
    EXPECT_EQ(firstOn, 0.0);
    EXPECT_EQ(lastOff, seconds(midi.end));
}

}  // namespace
