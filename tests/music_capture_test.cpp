// What the comparison with DOSBox's music captures reads and keeps (tools/music_capture.h): a
// raw OPL capture, DOSBox's rules for which writes it keeps, and the note onsets of a sound.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "common/atomic_file.h"
#include "music_capture.h"
#include "music_fixture.h"
#include "pc/timing.h"

namespace {

namespace fs = std::filesystem;
using music_capture::TimedWrite;

fs::path scratch(const std::string& name) {
    return fs::temp_directory_path() / ("retrace-music-capture-" + std::to_string(::getpid()) + "-" + name);
}

TEST(MusicCapture, ReadsADroWithItsDelaysAndRegisters) {
    const fs::path file = scratch("tune.dro");
    // Delays of none, a short one, a long one (300 ms: 256 and 44) and one of exactly 256.
    writeFileAtomically(file, fixture::dro2File({{0, 0x20, 0x01}, {0, 0xB0, 0x31}, {7, 0xA0, 0x44}, {307, 0xB0, 0x11},
                                                 {563, 0x40, 0x3F}}));
    const std::vector<TimedWrite> writes = music_capture::readDro(file.string());
    ASSERT_EQ(writes.size(), 5u);
    const double at[] = {0, 0, 7, 307, 563};
    const uint16_t index[] = {0x20, 0xB0, 0xA0, 0xB0, 0x40};
    for (size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].milliseconds, at[i]) << i;
        EXPECT_EQ(writes[i].index, index[i]) << i;
    }
    fs::remove(file);
}

TEST(MusicCapture, ABadCaptureIsAnErrorNamingTheFile) {
    const fs::path file = scratch("bad.dro");
    std::vector<uint8_t> truncated = fixture::dro2File({{0, 0x20, 0x01}, {5, 0xB0, 0x31}});
    truncated.resize(truncated.size() - 2);
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0}, truncated}) {
        writeFileAtomically(file, bytes);
        try {
            music_capture::readDro(file.string());
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
        }
    }
    fs::remove(file);
}

// A program's writes at their milliseconds, as the OPL records them in dots.
std::vector<pc::OplWrite> writesAt(const std::vector<std::tuple<double, uint8_t, uint8_t>>& writes) {
    std::vector<pc::OplWrite> out;
    for (const auto& [ms, index, value] : writes)
        out.push_back({static_cast<uint64_t>(ms * pc::dotsPerSecond / 1000), index, value});
    return out;
}

TEST(MusicCapture, KeepsTheWritesDosBoxKeepsFromTheFirstKeyOn) {
    const std::vector<pc::OplWrite> program = writesAt({
        {0, 0x04, 0x60},   // the timer test: the chip's, never kept
        {0, 0x02, 0xFF},
        {1, 0x20, 0x01},   // before the key-on: in DOSBox's cache, not timed
        {1, 0xB0, 0x11},   // a key-off: starts nothing
        {10, 0xB0, 0x31},  // the key-on: the capture starts here
        {11, 0x20, 0x01},  // the value the cache holds: dropped
        {12, 0x20, 0x02},  // a change: kept
        {13, 0x06, 0x05},  // a register the capture does not record
        {14, 0x40, 0x2A},  // the value DOSBox's cache dump shows there: dropped
        {15, 0x04, 0x80},
        {20, 0xB0, 0x11},
    });
    const std::vector<TimedWrite> dump = {{0, 0x20, 0x01}, {0, 0x40, 0x2A}};
    const std::vector<TimedWrite> kept = music_capture::asDosBoxKeeps(program, dump);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].index, 0xB0);
    EXPECT_EQ(kept[0].milliseconds, 0);
    EXPECT_EQ(kept[1].index, 0x20);
    EXPECT_EQ(kept[1].value, 0x02);
    EXPECT_NEAR(kept[1].milliseconds, 2, 0.001);
    EXPECT_EQ(kept[2].index, 0xB0);
    EXPECT_NEAR(kept[2].milliseconds, 10, 0.001);
}

TEST(MusicCapture, SplitsTheCacheDumpAtItsKeyOn) {
    // The dump may hold a BD with percussion bits, from DOSBox's own memory.
    const std::vector<TimedWrite> caught = {
        {0, 0x01, 0x75}, {0, 0xBD, 0x64}, {0, 0xC0, 0x06}, {0, 0xB0, 0x31}, {190, 0xB0, 0x11}};
    const music_capture::DosBoxCapture capture = music_capture::splitCacheDump(caught);
    EXPECT_EQ(capture.cacheDump.size(), 3u);
    ASSERT_EQ(capture.fromKeyOn.size(), 2u);
    EXPECT_EQ(capture.fromKeyOn[0].index, 0xB0);
}

TEST(MusicCapture, WritesComparedAtTheirTicksWithTheWritesBeforeThem) {
    // Ticks 0, 200 and 400: the first key-on behind 50 writes of its tick, one write behind 10.
    const std::vector<TimedWrite> own = {
        {0, 0xB0, 0x31, 50}, {200, 0xB0, 0x11, 0}, {200, 0xA0, 0x22, 10}, {400, 0xB0, 0x31, 0}};
    struct Case {
        const char* name;
        std::vector<TimedWrite> caught;
        size_t equal, within2ms;
    };
    const Case cases[] = {
        {"each late by 100 us a write before it",
         {{0, 0xB0, 0x31}, {195, 0xB0, 0x11}, {196, 0xA0, 0x22}, {395, 0xB0, 0x31}}, 4, 4},
        {"one 3 ms off",
         {{0, 0xB0, 0x31}, {195, 0xB0, 0x11}, {196, 0xA0, 0x22}, {398, 0xB0, 0x31}}, 4, 3},
        {"on the stream's moments, the first too early for its queue",
         {{0, 0xB0, 0x31}, {200, 0xB0, 0x11}, {200, 0xA0, 0x22}, {400, 0xB0, 0x31}}, 4, 1},
        {"a value that differs", {{0, 0xB0, 0x31}, {195, 0xB0, 0x12}}, 1, 1},
    };
    for (const Case& c : cases) {
        const music_capture::WriteAgreement agreement = music_capture::compareWrites(c.caught, own, 100);
        EXPECT_EQ(agreement.equal, c.equal) << c.name;
        EXPECT_EQ(agreement.within2ms, c.within2ms) << c.name;
    }
}

// Notes of a decaying tone every 200 ms from 100 ms, each struck over the last one's tail.
music_capture::Sound struckNotes(unsigned rate, double firstLateMs) {
    music_capture::Sound sound{rate, std::vector<float>(rate * 2)};
    for (unsigned note = 0; note < 9; ++note) {
        const double start = 100 + note * 200 + (note == 0 ? firstLateMs : 0);
        for (size_t i = static_cast<size_t>(start * rate / 1000); i < sound.samples.size(); ++i) {
            const double t = static_cast<double>(i) / rate - start / 1000;
            sound.samples[i] += static_cast<float>(0.3 * std::exp(-t * 4) * std::sin(2 * M_PI * 220 * (1 + note % 3) * t));
        }
    }
    return sound;
}

TEST(MusicCapture, FindsNoteOnsetsOverTheLastNotesTail) {
    const std::vector<double> onsets = music_capture::noteOnsets(struckNotes(48000, 0));
    ASSERT_EQ(onsets.size(), 9u);
    for (size_t i = 0; i < onsets.size(); ++i) EXPECT_NEAR(onsets[i], 100 + 200.0 * i, 5) << i;
    // DOSBox's first note late by 15 ms: lined up at the first, the rest stand 15 ms off; at the
    // steady shift they agree.
    const music_capture::OnsetAgreement agreement =
        music_capture::compareOnsets(music_capture::noteOnsets(struckNotes(44100, 15)), onsets);
    EXPECT_EQ(agreement.compared, 9u);
    EXPECT_EQ(agreement.within5msOfFirst, 1u);
    EXPECT_EQ(agreement.within5ms, 8u);
}

}  // namespace
