// A tune turned into a music block: MIDI through a General MIDI bank on nine voices, AdLib
// tunes through AdPlug, the block in the show file and read back, and the faults of each.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "authoring/music/adlib_recording.h"
#include "authoring/music/genmidi_bank.h"
#include "authoring/music/midi_file.h"
#include "authoring/music/midi_opl.h"
#include "authoring/project.h"
#include "authoring_project_fixture.h"
#include "common/atomic_file.h"
#include "common/input_error.h"
#include "machine/dos/player_layout.h"
#include "music_fixture.h"
#include "retrace_command.h"
#include "showfile/show_music.h"

namespace {

using fixture::MidiTrack;
using fixture::TimedWrite;

std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

const double ticksPerSecond = authoring::musicTicksPerSecond(defaultMusicPitDivisor);

authoring::MidiPlayback play(const std::vector<uint8_t>& midi, unsigned volume = 100) {
    const authoring::InstrumentBank bank = authoring::readInstrumentBank(fixture::genmidiBank(), "bank.op2");
    return authoring::playMidiOnOpl(authoring::readMidiFile(midi, "tune.mid"), bank, volume);
}

std::vector<TimedWrite> writesOf(const authoring::MidiPlayback& playback) {
    return fixture::blockWrites(authoring::encodeMusicBlock(playback.tune, false));
}

// Key-on writes (0xB0 + voice with bit 5) in time order.
std::vector<TimedWrite> keyOns(const std::vector<TimedWrite>& writes) {
    std::vector<TimedWrite> on;
    for (const TimedWrite& w : writes)
        if (w.reg >= 0xB0 && w.reg <= 0xB8 && (w.value & 0x20)) on.push_back(w);
    return on;
}

unsigned keyedAtEnd(const std::vector<TimedWrite>& writes, uint32_t tick) {
    uint8_t b0[9] = {};
    for (const TimedWrite& w : writes)
        if (w.tick <= tick && w.reg >= 0xB0 && w.reg <= 0xB8) b0[w.reg - 0xB0] = w.value;
    unsigned keyed = 0;
    for (uint8_t v : b0) keyed += (v & 0x20) != 0;
    return keyed;
}

TEST(MidiImport, NotesLandWithinAMillisecondAcrossTempoChangesAndTracks) {
    // Track 1 holds the tempo map: 120 a minute, then 90 after two quarters, then 200 after
    // three more; track 2 plays a note on every quarter, with running status.
    MidiTrack tempo, notes;
    tempo.tempo(0, 500000).tempo(2 * 96, 666667).tempo(3 * 96, 300000).end(0);
    notes.event(0, {0x90, 60, 100});
    for (int i = 1; i < 8; ++i) notes.event(96, {uint8_t(60 + i), 100}).event(0, {uint8_t(59 + i), 0});
    notes.end(96);
    const authoring::MidiPlayback playback = play(fixture::midiFile(1, 96, {tempo, notes}));
    const std::vector<TimedWrite> on = keyOns(writesOf(playback));
    ASSERT_EQ(on.size(), 8u);
    double seconds = 0;
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(on[i].tick / ticksPerSecond, seconds, 0.0005) << "note " << i;
        seconds += i < 2 ? 0.5 : i < 5 ? 0.666667 : 0.3;
    }
    EXPECT_EQ(playback.tune.endTick, authoring::musicTickAt(seconds, defaultMusicPitDivisor));
}

TEST(MidiImport, TwelveNotesAtOnceSoundOnNineVoicesAndThreeAreDropped) {
    // Struck together: the notes given up within the tick leave no writes behind.
    MidiTrack chord;
    for (int i = 0; i < 12; ++i) chord.event(0, {0x90, uint8_t(48 + i), 100});
    for (int i = 0; i < 12; ++i) chord.event(i == 0 ? 480 : 0, {0x80, uint8_t(48 + i), 0});
    chord.end();
    const authoring::MidiPlayback playback = play(fixture::midiFile(0, 480, {chord}));
    const std::vector<TimedWrite> writes = writesOf(playback);
    EXPECT_EQ(playback.tune.notesDropped, 3u);
    EXPECT_EQ(playback.notes, 12u);
    EXPECT_EQ(playback.mostAtOnce, 12u);
    EXPECT_EQ(keyOns(writes).size(), 9u);
    EXPECT_EQ(keyedAtEnd(writes, 20), 9u);
    // At the chord's tick: the setup's 3 writes, then for each voice its instrument (11
    // writes), the carrier's level, the frequency and the key.
    std::set<uint8_t> keys;
    size_t atChord = 0;
    for (const TimedWrite& w : writes) {
        if (w.tick != 0) continue;
        ++atChord;
        if (w.reg >= 0xA0 && w.reg <= 0xB8) EXPECT_TRUE(keys.insert(w.reg).second) << "register " << int(w.reg);
    }
    EXPECT_EQ(atChord, 3u + 9 * 14);
    // The voices given up were the oldest notes: the last nine keys sound.
    uint8_t a0[9] = {}, b0[9] = {};
    for (const TimedWrite& w : writes) {
        if (w.tick > 20) break;
        if (w.reg >= 0xA0 && w.reg <= 0xA8) a0[w.reg - 0xA0] = w.value;
        if (w.reg >= 0xB0 && w.reg <= 0xB8) b0[w.reg - 0xB0] = w.value;
    }
    std::vector<uint16_t> sounding, expected;
    for (int v = 0; v < 9; ++v) sounding.push_back(uint16_t((b0[v] & 0x1F) << 8 | a0[v]));
    for (int key = 51; key < 60; ++key) {
        const authoring::OplFrequency f = authoring::oplFrequency(key);
        expected.push_back(uint16_t(f.block << 10 | f.fnum));
    }
    std::sort(sounding.begin(), sounding.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sounding, expected);
    EXPECT_EQ(keyedAtEnd(writes, 520), 0u);

    const std::vector<uint8_t> block = authoring::encodeMusicBlock(playback.tune, false);
    MusicHeader header;
    std::memcpy(&header, block.data(), sizeof header);
    EXPECT_EQ(header.notesDropped, 3u);
}

// The 11 bytes a voice was loaded with, in the stream's order of writes.
std::vector<uint8_t> loadedInstrument(const std::vector<TimedWrite>& writes, uint8_t characteristic) {
    for (size_t i = 0; i + 11 <= writes.size(); ++i) {
        if (writes[i].reg < 0x20 || writes[i].reg > 0x35 || writes[i].value != characteristic) continue;
        std::vector<uint8_t> bytes;
        for (size_t j = i; j < i + 11; ++j) bytes.push_back(writes[j].value);
        return bytes;
    }
    return {};
}

TEST(MidiImport, ProgramsDrumsBendAndSustainWriteWhatTheBankAndControllersSay) {
    MidiTrack t;
    t.meta(0, 0x03, "lead").sysex(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7});
    t.event(0, {0xC0, 1});                                                            // program 1: an octave up
    t.event(0, {0x90, 60, 127});                                                      // a note of program 1
    t.event(0, {0x99, 38, 127});                                                      // a snare on channel 10
    t.event(100, {0xE0, 0, 0x60}).event(0, {0x80, 60, 0});                            // bend up, then off
    t.event(0, {0xB1, 64, 127}).event(0, {0x91, 64, 100}).event(100, {0x81, 64, 0});  // held by the pedal
    t.event(100, {0xB1, 64, 0});                                                      // pedal up: now it stops
    t.end(100);
    const authoring::MidiPlayback playback = play(fixture::midiFile(0, 480, {t}));
    const std::vector<TimedWrite> writes = writesOf(playback);
    const std::vector<uint8_t> bank = fixture::genmidiBank();

    // Program 1 and the snare's percussion instrument, 128 + 38 - 35, were loaded.
    EXPECT_EQ(loadedInstrument(writes, 1),
              (std::vector<uint8_t>{1, 0x10, 0xF2, 0x54, 0, 0x21, 0x40, 0xF1, 0x53, 0, 0x0E}));
    EXPECT_FALSE(loadedInstrument(writes, 0x80 + 38 - 35).empty());

    const std::vector<TimedWrite> on = keyOns(writes);
    ASSERT_GE(on.size(), 3u);
    auto pitch = [&](const TimedWrite& b0) {
        for (auto w = writes.rbegin(); w != writes.rend(); ++w)
            if (w->tick <= b0.tick && w->reg == b0.reg - 0x10) return (b0.value & 0x1F) << 8 | w->value;
        return -1;
    };
    auto frequency = [](double note) {
        const authoring::OplFrequency f = authoring::oplFrequency(note);
        return f.block << 10 | f.fnum;
    };
    EXPECT_EQ(pitch(on[0]), frequency(72)) << "program 1 plays an octave up";
    EXPECT_EQ(pitch(on[1]), frequency(40 + 38 - 35)) << "the snare plays its fixed note";
    // The bend (0x3000 of 0x4000: half the two semitones up) retunes the sounding note.
    const double bent = 72 + (0x3000 - 8192) / 8192.0 * 2;
    bool retuned = false;
    for (const TimedWrite& w : writes)
        if (w.tick == authoring::musicTickAt(100 / 960.0, 1193) && w.reg == on[0].reg - 0x10)
            retuned = ((on[0].value & 0x1F) << 8 | w.value) == frequency(bent);
    EXPECT_TRUE(retuned);

    // The pedal holds the note on channel 2 until it is lifted.
    const TimedWrite& held = on[2];
    uint32_t released = 0;
    for (const TimedWrite& w : writes)
        if (w.tick > held.tick && w.reg == held.reg && !(w.value & 0x20) && !released) released = w.tick;
    EXPECT_NEAR(released / ticksPerSecond, 300 / 960.0, 0.0005);
}

TEST(MidiImport, ATwoVoiceInstrumentTakesASecondVoiceOnlyWhereOneIsFree) {
    // Program 2 sounds its second voice (modulator characteristic 0x77) half a semitone up.
    std::vector<uint8_t> bytes = fixture::genmidiBank();
    uint8_t* program2 = bytes.data() + 8 + 36 * 2;
    program2[0] |= 4;
    program2[2] = 160;
    std::memcpy(program2 + 20, program2 + 4, 16);
    program2[20] = 0x77;
    const authoring::InstrumentBank bank = authoring::readInstrumentBank(bytes, "bank.op2");
    auto playOn = [&](const MidiTrack& track) {
        return authoring::playMidiOnOpl(authoring::readMidiFile(fixture::midiFile(0, 480, {track}), "t.mid"), bank,
                                        100);
    };
    MidiTrack one;
    one.event(0, {0xC0, 2}).event(0, {0x90, 60, 100}).event(480, {0x80, 60, 0}).end();
    const std::vector<TimedWrite> writes = writesOf(playOn(one));
    const std::vector<TimedWrite> on = keyOns(writes);
    ASSERT_EQ(on.size(), 2u);
    EXPECT_FALSE(loadedInstrument(writes, 0x77).empty());
    uint8_t a0[9] = {};
    for (const TimedWrite& w : writes)
        if (w.tick == 0 && w.reg >= 0xA0 && w.reg <= 0xA8) a0[w.reg - 0xA0] = w.value;
    const authoring::OplFrequency first = authoring::oplFrequency(60), second = authoring::oplFrequency(60.5);
    EXPECT_EQ((on[0].value & 0x1F) << 8 | a0[on[0].reg - 0xB0], first.block << 10 | first.fnum);
    EXPECT_EQ((on[1].value & 0x1F) << 8 | a0[on[1].reg - 0xB0], second.block << 10 | second.fnum);

    // Nine notes: four find a second voice, and the later five take those back; none is dropped.
    MidiTrack nine;
    nine.event(0, {0xC0, 2});
    for (int i = 0; i < 9; ++i) nine.event(1, {0x90, uint8_t(60 + i), 100});
    nine.end(480);
    const authoring::MidiPlayback playback = playOn(nine);
    EXPECT_EQ(playback.tune.notesDropped, 0u);
    EXPECT_EQ(keyOns(writesOf(playback)).size(), 13u);
    EXPECT_EQ(keyedAtEnd(writesOf(playback), 20), 9u);
}

TEST(MidiImport, ATicksVoidWritesAreLeftOutAndARestruckKeyKeepsItsRelease) {
    using E = authoring::OplEvent;
    const struct {
        const char* name;
        std::vector<E> events;
        size_t loopEvent;
        std::vector<E> kept;
    } cases[] = {
        {"a key sounding before the tick, struck again",
         {{0, E::Write, 0xB0, 0x31}, {5, E::Write, 0xB0, 0x11}, {5, E::Write, 0xA0, 0x10}, {5, E::Write, 0xB0, 0x31}},
         0,
         {{0, E::Write, 0xB0, 0x31}, {5, E::Write, 0xB0, 0x11}, {5, E::Write, 0xA0, 0x10}, {5, E::Write, 0xB0, 0x31}}},
        {"a key struck, let go and struck within one tick",
         {{5, E::Write, 0xB0, 0x31}, {5, E::Write, 0xB0, 0x11}, {5, E::Write, 0xB0, 0x32}},
         0,
         {{5, E::Write, 0xB0, 0x32}}},
        {"a voice loaded twice, a level written twice",
         {{5, E::Load, 3, 0},
          {5, E::Write, 0x4B, 0x10},
          {5, E::Load, 3, 1},
          {5, E::Write, 0x4B, 0x12},
          {5, E::Load, 4, 1}},
         0,
         {{5, E::Load, 3, 1}, {5, E::Write, 0x4B, 0x12}, {5, E::Load, 4, 1}}},
        {"the loop's start",
         {{0, E::Write, 0xBD, 0x00}, {0, E::Write, 0xBD, 0x00}, {0, E::Write, 0xBD, 0xC0}},
         1,
         {{0, E::Write, 0xBD, 0x00}, {0, E::Write, 0xBD, 0xC0}}},
    };
    for (const auto& c : cases) {
        authoring::OplTune tune;
        tune.events = c.events;
        tune.loopEvent = c.loopEvent;
        authoring::collapseTicks(tune);
        ASSERT_EQ(tune.events.size(), c.kept.size()) << c.name;
        for (size_t i = 0; i < c.kept.size(); ++i) {
            const E &got = tune.events[i], &want = c.kept[i];
            EXPECT_TRUE(got.tick == want.tick && got.kind == want.kind && got.target == want.target &&
                        got.value == want.value)
                << c.name << ", event " << i;
        }
        EXPECT_EQ(tune.loopEvent, c.loopEvent) << c.name;
    }
}

// Nine voices keyed off at tick 100, except the first, let go at 149, and the last, held
// to 150, where all nine take a new instrument and sound.
authoring::OplTune chordAfterARest() {
    using E = authoring::OplEvent;
    authoring::OplTune tune;
    tune.instruments.assign(2, {});
    for (uint8_t i = 0; i < musicInstrumentBytes; ++i) tune.instruments[1][i] = uint8_t(0x10 + i);
    for (uint8_t v = 0; v < musicVoices; ++v) tune.events.push_back({0, E::Write, uint8_t(0xB0 + v), 0x31});
    for (uint8_t v = 1; v + 1 < musicVoices; ++v) tune.events.push_back({100, E::Write, uint8_t(0xB0 + v), 0x11});
    tune.events.push_back({149, E::Write, 0xB0, 0x11});
    tune.events.push_back({150, E::Write, 0xB8, 0x11});
    for (uint8_t v = 0; v < musicVoices; ++v) tune.events.push_back({150, E::Load, v, 1});
    for (uint8_t v = 0; v < musicVoices; ++v) tune.events.push_back({150, E::Write, uint8_t(0xB0 + v), 0x32});
    tune.endTick = 400;
    return tune;
}

TEST(MidiImport, ACrowdedTicksLoadsMoveToFreeVoicesBeforeItAndNoSoundingVoiceChanges) {
    const authoring::OplTune original = chordAfterARest();
    authoring::OplTune spread = original;
    authoring::spreadInstrumentLoads(spread, 8);
    const std::vector<TimedWrite> before = fixture::blockWrites(authoring::encodeMusicBlock(original, false));
    const std::vector<TimedWrite> after = fixture::blockWrites(authoring::encodeMusicBlock(spread, false));
    ASSERT_EQ(after.size(), before.size());
    std::map<uint32_t, unsigned> perTick;
    for (const TimedWrite& w : after) ++perTick[w.tick];
    // Loads move one a tick into the quietest ticks of 142-149 until the chord's tick holds
    // no more than three loads' writes (32: two loads, the key-off and the nine key-ons). The
    // first voice, free only after 149, and the last, sounding up to 150, keep theirs at 150.
    EXPECT_EQ(perTick, (std::map<uint32_t, unsigned>{{0, 9},
                                                     {100, 7},
                                                     {142, 11},
                                                     {143, 11},
                                                     {144, 11},
                                                     {145, 11},
                                                     {146, 11},
                                                     {147, 11},
                                                     {148, 11},
                                                     {149, 1},
                                                     {150, 32}}));
    EXPECT_EQ(spread.events.back().tick, 150u);
    // Tick by tick, every voice whose key is down has the registers it had before.
    const auto stateAt = [](const std::vector<TimedWrite>& writes, uint32_t tick) {
        std::array<uint8_t, 256> chip{};
        for (const TimedWrite& w : writes)
            if (w.tick <= tick) chip[w.reg] = w.value;
        return chip;
    };
    for (uint32_t tick = 0; tick <= 150; ++tick) {
        const auto was = stateAt(before, tick), is = stateAt(after, tick);
        for (uint8_t v = 0; v < musicVoices; ++v) {
            if (!(was[0xB0 + v] & 0x20) && !(is[0xB0 + v] & 0x20)) continue;
            const uint8_t op = musicOperatorOffsets[v];
            for (uint8_t reg : {uint8_t(0xA0 + v), uint8_t(0xB0 + v), uint8_t(0xC0 + v)})
                EXPECT_EQ(is[reg], was[reg]) << "voice " << int(v) << " at tick " << tick;
            for (uint8_t row : {0x20, 0x40, 0x60, 0x80, 0xE0})
                for (uint8_t slot : {op, uint8_t(op + 3)})
                    EXPECT_EQ(is[row + slot], was[row + slot]) << "voice " << int(v) << " at tick " << tick;
        }
    }
    EXPECT_EQ(stateAt(after, 150), stateAt(before, 150));

    // A loop that starts at the chord keeps its loads inside it; one that starts at the
    // key-offs keeps its first event first.
    authoring::OplTune loopsAtChord = original;
    loopsAtChord.loopEvent = 18;
    authoring::spreadInstrumentLoads(loopsAtChord, 8);
    EXPECT_EQ(authoring::encodeMusicBlock(loopsAtChord, true), authoring::encodeMusicBlock(
                                                                   [&] {
                                                                       authoring::OplTune t = original;
                                                                       t.loopEvent = 18;
                                                                       return t;
                                                                   }(),
                                                                   true));
    authoring::OplTune loopsAtRest = original;
    loopsAtRest.loopEvent = 9;
    authoring::spreadInstrumentLoads(loopsAtRest, 8);
    EXPECT_EQ(loopsAtRest.loopEvent, 9u);
    EXPECT_EQ(loopsAtRest.events[9].tick, 100u);
    EXPECT_EQ(loopsAtRest.events[9].target, 0xB1);
}

TEST(MidiImport, VolumeLowersTheCarrierBySixDecibelsAHalving) {
    MidiTrack t;
    t.event(0, {0x90, 60, 127}).event(10, {0x80, 60, 0}).end();
    auto carrier = [](const std::vector<TimedWrite>& writes) {
        int level = -1;
        for (const TimedWrite& w : writes)
            if (w.reg == 0x43) level = w.value & 0x3F;
        return level;
    };
    const std::vector<uint8_t> midi = fixture::midiFile(0, 480, {t});
    // General MIDI's channel volume starts at 100 of 127: 4.2 dB down, 6 steps.
    const int full = carrier(writesOf(play(midi)));
    EXPECT_EQ(full, 6);
    EXPECT_EQ(carrier(writesOf(play(midi, 50))), full + 8);
    EXPECT_EQ(carrier(writesOf(play(midi, 25))), full + 16);
}

TEST(AdlibImport, DosboxAndIdCapturesComeOutWriteForWriteAtTheirTimes) {
    const std::vector<TimedWrite> capture = {{0, 0x01, 0x20},   {0, 0x20, 0x01},    {0, 0xA0, 0x98},
                                             {0, 0xB0, 0x31},   {7, 0x43, 0x10},    {7, 0xB0, 0x11},
                                             {300, 0xB0, 0x31}, {1300, 0xB0, 0x11}, {1301, 0xBD, 0x00}};
    // AdPlug's IMF player turns waveform select on before the file's first write, as the
    // games' own drivers did.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        double ticksPerSecond;
        std::vector<TimedWrite> playerWrites;
    } formats[] = {{"tune.dro", fixture::dro2File(capture), 1000, {}},
                   {"tune.imf", fixture::imfFile(capture), 560, {{0, 0x01, 0x20}}}};
    for (const auto& format : formats) {
        authoring::MemoryFiles files;
        const authoring::AdlibRecording recording = authoring::recordAdlibTune(format.bytes, format.name, files);
        std::vector<TimedWrite> expected = format.playerWrites;
        for (const TimedWrite& w : capture)
            expected.push_back(
                {authoring::musicTickAt(w.tick / format.ticksPerSecond, defaultMusicPitDivisor), w.reg, w.value});
        const std::vector<TimedWrite> writes = fixture::blockWrites(authoring::encodeMusicBlock(recording.tune, false));
        EXPECT_EQ(writes, expected) << format.name;
        const size_t first = format.playerWrites.size();
        for (size_t i = 0; i + first < writes.size() && i < capture.size(); ++i)
            EXPECT_NEAR(writes[i + first].tick / ticksPerSecond, capture[i].tick / format.ticksPerSecond, 0.0005)
                << format.name << " write " << i;
    }
}

TEST(MusicBlock, ABuiltTuneIsWrittenAfterThePlayerAndReadBack) {
    MidiTrack t;
    t.event(0, {0x90, 60, 100}).event(480, {0x80, 60, 0}).end();
    authoring::MemoryFiles files = fixture::smallProject(std::string(fixture::smallProjectBase) +
                                                         "[music]\nfile = \"tune.mid\"\nbank = \"doom.wad\"\n");
    files.files["tune.mid"] = fixture::midiFile(0, 480, {t});
    files.files["doom.wad"] = fixture::wadWith(fixture::genmidiBank());
    const authoring::BuiltShow built = authoring::buildProject(files);
    ASSERT_FALSE(built.show.music.empty());
    ASSERT_TRUE(built.music);
    EXPECT_EQ(built.music->notes, 1u);

    const std::vector<uint8_t> bytes = showfile::serializeShowFile(built.show);
    const showfile::ShowImage read = showfile::parseShowFile(bytes, "show.exe");
    EXPECT_EQ(read.music, built.show.music);
    EXPECT_EQ(showfile::serializeShowFile(read), bytes);

    // In the image the player runs, the block lies where the player's header says, after
    // the player's stack, and the file's image ends with it.
    const std::vector<uint8_t> image = read.runnableImage();
    dos::PlayerHeader player;
    std::memcpy(&player, image.data() + dos::playerImageOffset, sizeof player);
    const size_t at = dos::playerImageOffset + 16u * player.musicParagraphs;
    EXPECT_GE(at, dos::playerImageOffset + player.stackTop);
    EXPECT_EQ(at % 16, 0u);
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + at, image.end()), built.show.music);
    EXPECT_EQ(bytes.size(), 512 + at + built.show.music.size());
    EXPECT_EQ(bytes[10] | bytes[11] << 8, 0) << "no memory wanted after an image that holds the stacks";

    // The same show without its music is the silent show, byte for byte.
    showfile::ShowImage silent = read;
    silent.music.clear();
    showfile::ShowImage plain = built.show;
    plain.music.clear();
    EXPECT_EQ(showfile::serializeShowFile(silent), showfile::serializeShowFile(plain));
}

TEST(MusicBlock, ASilentShowKeepsItsBytes) {
    const authoring::BuiltShow built = authoring::buildProject(fixture::smallProject(fixture::smallProjectBase));
    EXPECT_TRUE(built.show.music.empty());
    const std::vector<uint8_t> bytes = showfile::serializeShowFile(built.show);
    dos::PlayerHeader player;
    std::memcpy(&player, bytes.data() + 512 + dos::playerImageOffset, sizeof player);
    EXPECT_EQ(player.musicParagraphs, 0);
    EXPECT_EQ(bytes.size(), 512 + dos::playerImageOffset + player.fileBytes);
    EXPECT_EQ(bytes[10] | bytes[11] << 8, (player.stackTop - player.fileBytes + 15) / 16);
    const showfile::ShowImage read = showfile::parseShowFile(bytes, "show.exe");
    EXPECT_TRUE(read.music.empty());
    EXPECT_EQ(showfile::serializeShowFile(read), bytes);
}

TEST(MusicBlock, ADenseTenMinuteTuneFitsAndOneFarDenserIsRefusedWithItsSizes) {
    authoring::MemoryFiles files = fixture::smallProject(std::string(fixture::smallProjectBase) +
                                                         "[music]\nfile = \"tune.mid\"\nbank = \"bank.op2\"\n");
    files.files["bank.op2"] = fixture::genmidiBank();
    files.files["tune.mid"] = fixture::denseGeneralMidiTune(16000, 600);
    const authoring::BuiltShow built = authoring::buildProject(files);
    EXPECT_LE(showfile::musicImageOffset(built.show.image) + built.show.music.size(), showfile::musicMemoryLimit);
    EXPECT_EQ(built.music->notes, 16000u);
    const showfile::MusicReading reading = showfile::readMusicBlock(built.show.music, "tune");
    EXPECT_NEAR(reading.summary.ticks / ticksPerSecond, 600, 1);

    files.files["tune.mid"] = fixture::denseGeneralMidiTune(60000, 600);
    try {
        authoring::buildProject(files);
        FAIL() << "a tune past the memory was built";
    } catch (const InputError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("the music block is "), std::string::npos) << message;
        EXPECT_NE(message.find("573440"), std::string::npos) << message;
    }
}

std::string buildFault(const std::string& music, const std::map<std::string, std::vector<uint8_t>>& extra) {
    // A key of the top table comes before the tables; a table after the base project's.
    authoring::MemoryFiles files = fixture::smallProject(music.starts_with("[") ? fixture::smallProjectBase + music
                                                                                : music + fixture::smallProjectBase);
    for (const auto& [name, bytes] : extra) files.files[name] = bytes;
    try {
        authoring::buildProject(files);
    } catch (const InputError& e) {
        return e.what();
    }
    return "built";
}

TEST(MusicBlock, BadTunesAndBanksAreFaultsNamingTheFile) {
    MidiTrack t;
    t.event(0, {0x90, 60, 100}).event(480, {0x80, 60, 0}).end();
    const std::vector<uint8_t> midi = fixture::midiFile(0, 480, {t});
    const std::vector<uint8_t> cut(midi.begin(), midi.end() - 3);
    std::vector<uint8_t> noStatus = fixture::midiFile(0, 480, {MidiTrack().event(0, {60, 100}).end()});
    std::vector<uint8_t> format2 = midi;
    format2[9] = 2;
    const std::vector<uint8_t> bank = fixture::genmidiBank();
    std::vector<uint8_t> wadWithout = fixture::wadWith(bank);
    std::memcpy(wadWithout.data() + wadWithout.size() - 32 + 8, "GENMIDX", 7);
    const std::string withBank = "[music]\nfile = \"tune.mid\"\nbank = \"bank.op2\"\n";
    const struct {
        const char* name;
        std::string music;
        std::map<std::string, std::vector<uint8_t>> files;
        const char* fault;
    } cases[] = {
        {"truncated track",
         withBank,
         {{"tune.mid", cut}, {"bank.op2", bank}},
         "tune.mid: a MIDI file cut short: track 1 is"},
        {"truncated header",
         withBank,
         {{"tune.mid", {'M', 'T', 'h', 'd', 0, 0}}, {"bank.op2", bank}},
         "tune.mid: a MIDI file cut short: the header needs 14 bytes"},
        {"data without status",
         withBank,
         {{"tune.mid", noStatus}, {"bank.op2", bank}},
         "tune.mid: track 1, byte 23: a data byte with no status before it"},
        {"format 2", withBank, {{"tune.mid", format2}, {"bank.op2", bank}}, "tune.mid: a MIDI file of format 2"},
        {"unknown format",
         "[music]\nfile = \"tune.xyz\"\n",
         {{"tune.xyz", {1, 2, 3, 4, 5, 6, 7, 8}}},
         "tune.xyz: not a tune retrace can read: neither a MIDI file nor a format AdPlug plays"},
        {"bank not a bank",
         withBank,
         {{"tune.mid", midi}, {"bank.op2", {'h', 'e', 'l', 'l', 'o'}}},
         "bank.op2: not an instrument bank"},
        {"bank cut short",
         withBank,
         {{"tune.mid", midi}, {"bank.op2", {bank.begin(), bank.begin() + 2000}}},
         "bank.op2: an instrument bank cut short: 2000 bytes, a GENMIDI bank is 11908"},
        {"WAD without GENMIDI",
         withBank,
         {{"tune.mid", midi}, {"bank.op2", wadWithout}},
         "bank.op2: a WAD without a GENMIDI lump"},
        {"bank for an AdLib tune",
         "[music]\nfile = \"tune.dro\"\nbank = \"bank.op2\"\n",
         {{"tune.dro", fixture::dro2File({{0, 0x01, 0x20}})}, {"bank.op2", bank}},
         "music.bank: an instrument bank is for MIDI tunes"},
        {"volume out of range", "[music]\nfile = \"tune.mid\"\nvolume = 0\n", {{"tune.mid", midi}}, "music.volume"},
        {"music as a string", "music = \"tune.mid\"\n", {{"tune.mid", midi}}, "music: write the tune as a table"},
        {"no file", "[music]\nloop = false\n", {}, "music.file: missing"},
        {"a looping tune of no length",
         withBank,
         {{"tune.mid", fixture::midiFile(0, 480, {MidiTrack().end()})}, {"bank.op2", bank}},
         "tune.mid: music block: the tune loops through a part without a single wait"},
    };
    for (const auto& c : cases) {
        const std::string fault = buildFault(c.music, c.files);
        EXPECT_NE(fault.find(c.fault), std::string::npos) << c.name << ": " << fault;
    }
}

TEST(MusicBlock, WithoutFreedoomAMidiTuneNamesThePackage) {
    const char* const nowhere[] = {"/nonexistent/freedoom2.wad"};
    try {
        authoring::defaultInstrumentBank(nowhere);
        FAIL();
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("install Debian's freedoom package"), std::string::npos) << e.what();
    }
}

// A block of a header and the events given, with two instruments.
std::vector<uint8_t> blockOf(std::initializer_list<uint8_t> events, uint8_t flags = 0, uint32_t loop = 0) {
    MusicHeader h{musicMagic, musicVersion, 1193, flags, 2, uint32_t(events.size()), loop, 0};
    std::vector<uint8_t> b(sizeof h);
    std::memcpy(b.data(), &h, sizeof h);
    b.insert(b.end(), 22, 0x11);
    b.insert(b.end(), events);
    return b;
}

TEST(MusicBlock, CheckFindsEachFaultOfABlock) {
    const auto broken = [](std::vector<uint8_t> b, size_t at, uint8_t value) {
        b[at] = value;
        return b;
    };
    const std::vector<uint8_t> good = blockOf({0xB0, 0x20, MusicWait, 5, MusicInstrument, 8, 1, MusicEnd});
    const auto ticking = [&good](uint16_t pitDivisor) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + offsetof(MusicHeader, pitDivisor), &pitDivisor, sizeof pitDivisor);
        return b;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> block;
        MusicFault fault;
    } cases[] = {
        {"good", good, MusicFault::None},
        {"short", {good.begin(), good.begin() + 10}, MusicFault::TooShort},
        {"magic", broken(good, 0, 'X'), MusicFault::BadMagic},
        {"version", broken(good, 4, 9), MusicFault::BadVersion},
        {"sizes", broken(good, 10, 200), MusicFault::SizesPastEnd},
        {"the fastest tick the player takes", ticking(fastestMusicPitDivisor), MusicFault::None},
        {"a tick faster than the player takes", ticking(fastestMusicPitDivisor - 1), MusicFault::TickTooFast},
        {"the BIOS's own 18.2 a second", ticking(0), MusicFault::None},
        {"instrument", blockOf({MusicInstrument, 0, 2, MusicEnd}), MusicFault::NoInstrument},
        {"voice", blockOf({MusicInstrument, 9, 0, MusicEnd}), MusicFault::NoVoice},
        {"long wait of 0", blockOf({MusicLongWait, 0, 0, MusicEnd}), MusicFault::ZeroWait},
        {"wait of 0", blockOf({MusicWait, 0, MusicEnd}), MusicFault::ZeroWait},
        {"unknown event", blockOf({0xF8, 0, MusicEnd}), MusicFault::UnknownEvent},
        {"cut event", blockOf({MusicWait, 5, 0xB0}), MusicFault::EventPastEnd},
        {"never ends", blockOf({MusicWait, 5, 0xB0, 0}), MusicFault::NeverEnds},
        {"loop past end", blockOf({MusicWait, 5, MusicEnd}, MusicLoops, 3), MusicFault::LoopPastEnd},
        {"loop inside an event", blockOf({MusicWait, 5, MusicEnd}, MusicLoops, 1), MusicFault::LoopPastEnd},
        {"loop without a wait", blockOf({MusicWait, 5, 0xB0, 0, MusicEnd}, MusicLoops, 2), MusicFault::LoopWithoutWait},
    };
    for (const auto& c : cases) {
        MusicBlockView view;
        MusicFault fault = openMusicBlock(c.block.data(), uint32_t(c.block.size()), view);
        if (fault == MusicFault::None) fault = summariseMusic(view).fault;
        EXPECT_EQ(fault, c.fault) << c.name;
    }
    // A show file carrying a broken block says which fault at which byte.
    showfile::ShowImage show = showfile::blankShow();
    show.music = blockOf({MusicWait, 5, MusicInstrument, 0, 7, MusicEnd});
    try {
        showfile::parseShowFile(showfile::serializeShowFile(show), "bad.exe");
        FAIL();
    } catch (const InputError& e) {
        EXPECT_STREQ(e.what(),
                     "bad.exe: music block: MusicInstrument names an instrument the table does not hold, at byte 2 of "
                     "its event stream");
    }
    // A show file whose music would not fit in memory beside it.
    std::vector<uint8_t> waits(400000, 1);
    for (size_t i = 0; i < waits.size(); i += 2) waits[i] = MusicWait;
    show.music = blockOf({MusicEnd});
    show.music.insert(show.music.end() - 1, waits.begin(), waits.end());
    reinterpret_cast<MusicHeader*>(show.music.data())->streamBytes = uint32_t(waits.size() + 1);
    try {
        showfile::parseShowFile(showfile::serializeShowFile(show), "big.exe");
        FAIL();
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("big.exe: the show and its music block take 6"), std::string::npos)
            << e.what();
    }
    // The walk counts what the block holds.
    MusicBlockView view;
    ASSERT_EQ(openMusicBlock(good.data(), uint32_t(good.size()), view), MusicFault::None);
    const MusicSummary summary = summariseMusic(view);
    EXPECT_EQ(summary.writes, 12u);
    EXPECT_EQ(summary.events, 4u);
    EXPECT_EQ(summary.ticks, 5u);
    EXPECT_EQ(summary.voicesUsed, 1u);
    EXPECT_EQ(summary.mostWritesAtOnce, 11u);
    const std::vector<uint8_t> drums = blockOf({0xBD, 0x30, 0xB2, 0x20, MusicWait, 1, 0xBD, 0x25, MusicEnd});
    ASSERT_EQ(openMusicBlock(drums.data(), uint32_t(drums.size()), view), MusicFault::None);
    EXPECT_EQ(summariseMusic(view).voicesUsed, 0b111000100u) << "rhythm mode's drums on voices 6, 7 and 8";
}

}  // namespace

namespace {

namespace fs = std::filesystem;

TEST(MusicCommands, NewWithATuneBuildsAndExtractBuildsTheSameShowAgain) {
    const fs::path folder = fs::temp_directory_path() / ("retrace-music-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::vector<uint8_t> dro =
        fixture::dro2File({{0, 0x20, 0x01}, {0, 0xA0, 0x98}, {0, 0xB0, 0x31}, {500, 0xB0, 0x11}, {900, 0xBD, 0}});
    writeFileAtomically(folder / "tune.dro", dro);
    const std::string f = folder.string();
    Result r = runRetrace("new " + f + "/proj --music " + f + "/tune.dro");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string toml = readText(folder / "proj/show.toml");
    EXPECT_NE(toml.find("[music]\n"), std::string::npos);
    EXPECT_EQ(toml.find("[music]\n"), toml.rfind("[music]\n")) << "the example's own tune gives way";
    for (const char* name : {"tune.mid", "genmidi.op2", "genmidi.txt"})
        EXPECT_FALSE(fs::exists(folder / "proj" / name)) << name;
    EXPECT_EQ(readWholeFile(folder / "proj/tune.dro"), dro);
    r = runRetrace("info " + f + "/proj");
    EXPECT_NE(r.output.find("music:           " + f + "/proj/tune.dro (" + std::to_string(dro.size()) +
                            " bytes, DOSBox Raw OPL v2.0)"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("  length:        0:00.900 (900 ticks"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("  stream:        8 events, 5 OPL2 register writes, at most 3 in one tick"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("  voices:        1 of 9 keyed on; 0 notes dropped"), std::string::npos) << r.output;
    ASSERT_EQ(runRetrace("build " + f + "/proj -o " + f + "/a.exe").exitCode, 0);
    r = runRetrace("check " + f + "/a.exe");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("  bytes:         "), std::string::npos) << r.output;
    ASSERT_EQ(runRetrace("extract " + f + "/a.exe -o " + f + "/ex").exitCode, 0);
    EXPECT_EQ(readWholeFile(folder / "ex/music.rtm"), showfile::readShowFile(folder / "a.exe").music);
    ASSERT_EQ(runRetrace("build " + f + "/ex -o " + f + "/b.exe").exitCode, 0);
    EXPECT_EQ(readWholeFile(folder / "a.exe", showFileLimit), readWholeFile(folder / "b.exe", showFileLimit));
    fs::remove_all(folder);
}

TEST(MusicCommands, NewWithATuneThatCannotBePlayedWritesNothing) {
    const fs::path folder = fs::temp_directory_path() / ("retrace-music-bad-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::vector<uint8_t> midi = fixture::midiFile(0, 480, {MidiTrack().event(0, {0x90, 60, 100}).end(480)});
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* fault;
    } cases[] = {
        {"cut.mid", {midi.begin(), midi.end() - 5}, "a MIDI file cut short: track 1 is 9 bytes"},
        {"noise.rad", std::vector<uint8_t>(64, 0x5A), "not a tune retrace can read"},
    };
    for (const auto& c : cases) {
        writeFileAtomically(folder / c.name, c.bytes);
        const Result r = runRetrace("new " + (folder / "proj").string() + " --music " + (folder / c.name).string());
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_NE(r.output.find("retrace: " + (folder / c.name).string() + ": " + c.fault), std::string::npos)
            << c.name << ": " << r.output;
        EXPECT_FALSE(fs::exists(folder / "proj")) << c.name;
    }
    fs::remove_all(folder);
}

}  // namespace
