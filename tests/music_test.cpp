// The music driver on both machines: the host's core and the DOS player on the runner,
// over the same virtual PC, with music blocks written by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <string_view>

#include "builtin/builtin_show.h"
#include "dos_fixture.h"
#include "music/music_driver.h"
#include "music_block_fixture.h"
#include "pc/bios_timer.h"
#include "pc/timing.h"

namespace {

using fixture::Tune;

constexpr uint16_t keypadMinusKeystroke = 0x4A2D;
constexpr uint16_t keypadPlusKeystroke = 0x4E2B;

// The detection's writes: timers stopped and flags cleared, timer 1 at 255 and started,
// then both reset again.
const std::vector<std::pair<uint8_t, uint8_t>> detectionWrites = {{0x04, 0x60}, {0x04, 0x80}, {0x02, 0xFF},
                                                                  {0x04, 0x21}, {0x04, 0x60}, {0x04, 0x80}};

struct Played {
    std::vector<pc::OplWrite> writes;
    host::RunOutcome outcome;
    std::string fault;
    // Vector 8 and channel 0 at the end, and what the run saw of them at each retrace.
    pc::FarAddress timerVector;
    pc::PitChannel channel0;
    bool hookedDuringRun = false;
    uint32_t ticksAt100 = 0, ticksAt450 = 0;
};

enum class Machine { Host, Dos };

fixture::RunOptions recording(fixture::RunOptions options, pc::OplWriteLog& log, Played& played) {
    options.beforeRun = [&log](pc::VirtualPc& pc) { pc.setOplRecorder(&log); };
    options.onRetrace = [&played, next = options.onRetrace](pc::VirtualPc& pc, const pc::ScanOutImage& image) {
        if (next) next(pc, image);
        if (pc.interruptVector(pc::timerVector) != pc::biosTimerHandlerAddress) played.hookedDuringRun = true;
        if (image.retrace == 100) played.ticksAt100 = pc::biosTickCount(pc.memory());
        if (image.retrace == 450) played.ticksAt450 = pc::biosTickCount(pc.memory());
    };
    return options;
}

// What the PC did by the end of a run: the writes it recorded, and the timer as it was left.
void takeWhatThePcLeft(Played& played, const pc::VirtualPc& pc, const pc::OplWriteLog& log) {
    played.writes = log.writes;
    played.timerVector = pc.interruptVector(pc::timerVector);
    played.channel0 = pc.pit().channel0;
}

Played play(Machine machine, const std::vector<uint8_t>& showFile, fixture::RunOptions options) {
    Played played;
    pc::OplWriteLog log;
    options = recording(std::move(options), log, played);
    std::unique_ptr<pc::VirtualPc> pc;
    if (machine == Machine::Host) {
        fixture::Run run = fixture::runShow(showfile::parseShowFile(showFile, "music.exe"), options);
        played.outcome = run.outcome;
        pc = std::move(run.pc);
    } else {
        fixture::DosRun dos = fixture::runExecutableOnRunner(showFile, options);
        played.outcome = dos.run.outcome;
        played.fault = dos.fault;
        if (!dos.strayWrites.empty()) played.fault += "stray writes: " + fixture::describe(dos.strayWrites);
        pc = std::move(dos.run.pc);
    }
    takeWhatThePcLeft(played, *pc, log);
    return played;
}

// A block the show file reader would refuse, played on the host as it stands: the driver
// must cope with whatever lies in memory.
Played playBlockAsItStands(const std::vector<uint8_t>& block, fixture::RunOptions options) {
    Played played;
    pc::OplWriteLog log;
    options = recording(std::move(options), log, played);
    showfile::ShowImage show = fixture::plainShow();
    show.music = block;
    fixture::Run run = fixture::runShow(show, options);
    played.outcome = run.outcome;
    takeWhatThePcLeft(played, *run.pc, log);
    return played;
}

fixture::RunOptions endingWith(uint16_t keystroke, uint64_t retrace, pc::PcSettings settings = {}) {
    fixture::RunOptions options;
    options.keystrokesAt = {{retrace, keystroke}};
    options.settings = settings;
    return options;
}

// A key pressed on the keyboard at a retrace and let go at the next, through the filter.
fixture::RunOptions pressing(uint8_t scanCode, uint64_t retrace) {
    fixture::RunOptions options;
    options.onRetrace = [=](pc::VirtualPc& pc, const pc::ScanOutImage& image) {
        if (image.retrace == retrace) pc.keyboard().keyDown(scanCode);
        if (image.retrace == retrace + 1) pc.keyboard().keyUp(scanCode);
    };
    return options;
}

Tune handTune() {
    Tune tune;
    tune.flags = MusicLoops;
    tune.instruments = {{0x01, 0x10, 0xF2, 0x74, 0x00, 0x01, 0x00, 0xF3, 0x75, 0x00, 0x06},
                        {0x21, 0x11, 0xF1, 0x73, 0x01, 0x22, 0x05, 0xF4, 0x76, 0x02, 0x0E}};
    tune.stream = {0xA0,
                   0x44,  // tick 1
                   MusicWait,
                   10,  // loop start
                   0xB0,
                   0x32,  // tick 11
                   MusicLongWait,
                   0x2C,
                   0x01,  // 300 ticks
                   MusicInstrument,
                   2,
                   1,  // tick 311
                   MusicEnd};
    tune.loopOffset = 2;
    return tune;
}

// The writes the music made: after the detection, before the silence at the end.
std::vector<pc::OplWrite> musicWrites(const std::vector<pc::OplWrite>& writes) {
    const size_t silence = 1 + 3 * musicVoices;
    if (writes.size() < detectionWrites.size() + silence) return {};
    return {writes.begin() + static_cast<long>(detectionWrites.size()), writes.end() - static_cast<long>(silence)};
}

// The dot of tick k of the music's timer, given the dot of its first tick: the PIT's
// clocks are 11077 / 525 dots each, and a tick ends in the dot its last clock ends in.
uint64_t tickDot(uint64_t firstTickDot, uint64_t tick) {
    const auto end = [](uint64_t k) { return (k * 1193 * 11077 + 524) / 525; };
    return firstTickDot - end(1) + end(tick);
}

TEST(MusicDriver, WritesEachEventAtItsTickAndLoops) {
    const std::vector<uint8_t> file = fixture::showFileWithMusic(fixture::plainShow(), fixture::musicBlock(handTune()));
    const Played host = play(Machine::Host, file, endingWith(fixture::escKeystroke, 150));
    ASSERT_GE(host.writes.size(), detectionWrites.size());
    for (size_t i = 0; i < detectionWrites.size(); ++i)
        EXPECT_EQ(std::make_pair(host.writes[i].index, host.writes[i].value), detectionWrites[i]) << "write " << i;
    const std::vector<pc::OplWrite> music = musicWrites(host.writes);
    ASSERT_FALSE(music.empty());
    // Voice 2's operators are at 0x02 and 0x05; instrument 1's eleven bytes in order.
    const std::vector<std::pair<uint8_t, uint8_t>> instrument = {{0x22, 0x21}, {0x42, 0x11}, {0x62, 0xF1}, {0x82, 0x73},
                                                                 {0xE2, 0x01}, {0x25, 0x22}, {0x45, 0x05}, {0x65, 0xF4},
                                                                 {0x85, 0x76}, {0xE5, 0x02}, {0xC2, 0x0E}};
    std::vector<std::pair<uint64_t, std::pair<uint8_t, uint8_t>>> expected = {{1, {0xA0, 0x44}}, {11, {0xB0, 0x32}}};
    for (const auto& write : instrument) expected.push_back({311, write});
    // Round again from the wait after the first write.
    expected.push_back({321, {0xB0, 0x32}});
    for (const auto& write : instrument) expected.push_back({621, write});
    expected.push_back({631, {0xB0, 0x32}});
    ASSERT_GE(music.size(), expected.size()) << "150 retraces are 2.1 s, 2100 ticks";
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(std::make_pair(music[i].index, music[i].value), expected[i].second) << "write " << i;
        EXPECT_EQ(music[i].dot, tickDot(music[0].dot, expected[i].first))
            << "write " << i << " at tick " << expected[i].first;
    }
}

// What a broken block plays before it falls silent: the writes after the detection up to
// the silence (1 + 3 * 9 writes), which comes twice, at the tune's end and at the show's.
TEST(MusicDriver, ABrokenStreamEndsTheTuneAndABrokenHeaderPlaysNothing) {
    const auto tune = [](std::vector<uint8_t> stream, uint8_t flags = 0) {
        Tune t;
        t.flags = flags;
        t.stream = std::move(stream);
        return t;
    };
    struct Row {
        const char* name;
        std::vector<uint8_t> block;
        std::vector<std::pair<uint8_t, uint8_t>> played;
    };
    std::vector<uint8_t> badMagic = fixture::musicBlock(tune({0xA0, 0x11, MusicEnd}));
    badMagic[0] ^= 1;
    Tune fast = tune({0xA0, 0x11, MusicEnd});
    fast.pitDivisor = fastestMusicPitDivisor - 1;
    std::vector<uint8_t> loopPastEnd = fixture::musicBlock(tune({0xA0, 0x11, MusicEnd}, MusicLoops));
    loopPastEnd[offsetof(MusicHeader, loopOffset)] = 3;
    const Row rows[] = {
        {"an unknown command", fixture::musicBlock(tune({0xA0, 0x11, 0xF8, 0xA1, 0x22})), {{0xA0, 0x11}}},
        {"a long wait cut short", fixture::musicBlock(tune({0xA0, 0x11, MusicLongWait, 0x05})), {{0xA0, 0x11}}},
        {"no MusicEnd",
         fixture::musicBlock(tune({0xA0, 0x11, MusicWait, 2, 0xA1, 0x22})),
         {{0xA0, 0x11}, {0xA1, 0x22}}},
        {"a loop with no wait",
         fixture::musicBlock(tune({0xA0, 0x11, MusicEnd}, MusicLoops)),
         {{0xA0, 0x11}, {0xA0, 0x11}}},
        {"an instrument past the table",
         fixture::musicBlock(tune({MusicInstrument, 0, 0, 0xA0, 0x11, MusicEnd})),
         {{0xA0, 0x11}}},
        {"a loop past the stream", loopPastEnd, {}},
        {"another magic", badMagic, {}},
        {"a tick faster than 2000 a second", fixture::musicBlock(fast), {}},
    };
    for (const Row& row : rows) {
        const Played played = playBlockAsItStands(row.block, endingWith(fixture::escKeystroke, 20));
        EXPECT_EQ(played.outcome.end, pc::RunEnd::Exited) << row.name;
        if (row.played.empty()) {
            EXPECT_TRUE(played.writes.empty()) << row.name << ": refused before the detection";
            continue;
        }
        const size_t silence = 1 + 3 * musicVoices;
        ASSERT_EQ(played.writes.size(), detectionWrites.size() + row.played.size() + 2 * silence) << row.name;
        for (size_t i = 0; i < row.played.size(); ++i) {
            const pc::OplWrite& write = played.writes[detectionWrites.size() + i];
            EXPECT_EQ(std::make_pair(write.index, write.value), row.played[i]) << row.name << ", write " << i;
        }
    }
}

TEST(MusicParity, TheDosBuildMakesTheHostsWritesAtTheSameDots) {
    if (!runner::available()) GTEST_SKIP() << "no x86 emulator in this build";
    Tune once = handTune();
    once.flags = 0;
    // A block longer than 64 KB: 24 000 instrument events for a voice the OPL2 does not
    // have, passed over at the first tick, then a write beyond the first 64 KB. The show file
    // reader refuses such a block, so the host plays it as it stands.
    Tune long64 = handTune();
    long64.stream.clear();
    for (int i = 0; i < 24000; ++i) long64.stream.insert(long64.stream.end(), {MusicInstrument, 9, 0});
    long64.stream.insert(long64.stream.end(), {0xA1, 0x99, MusicWait, 5, MusicInstrument, 1, 0, MusicEnd});
    long64.loopOffset = static_cast<uint32_t>(long64.stream.size() - 6);
    struct Row {
        const char* name;
        Tune tune;
        uint16_t key;
        uint64_t retrace;
    };
    const Row rows[] = {
        {"a looping tune", handTune(), fixture::escKeystroke, 120},
        {"a tune that ends", once, keypadMinusKeystroke, 60},
        {"nine-voice chords every 4 ticks", fixture::denseTune(4), keypadPlusKeystroke, 80},
        {"a block past 64 KB", long64, fixture::escKeystroke, 40},
    };
    for (const Row& row : rows) {
        const std::vector<uint8_t> block = fixture::musicBlock(row.tune);
        const std::vector<uint8_t> file = fixture::showFileWithMusic(fixture::plainShow(), block);
        const Played host = playBlockAsItStands(block, endingWith(row.key, row.retrace));
        const Played dos = play(Machine::Dos, file, endingWith(row.key, row.retrace));
        EXPECT_EQ(dos.fault, "") << row.name;
        EXPECT_EQ(dos.outcome.end, pc::RunEnd::Exited) << row.name;
        EXPECT_EQ(dos.outcome.retraces, host.outcome.retraces) << row.name;
        EXPECT_GT(musicWrites(host.writes).size(), 1u) << row.name;
        EXPECT_EQ(dos.writes.size(), host.writes.size()) << row.name;
        const auto [hostAt, dosAt] =
            std::mismatch(host.writes.begin(), host.writes.end(), dos.writes.begin(), dos.writes.end());
        if (hostAt != host.writes.end() && dosAt != dos.writes.end())
            ADD_FAILURE() << row.name << ": write " << (hostAt - host.writes.begin()) << " differs: host "
                          << int{hostAt->index} << "=" << int{hostAt->value} << " at dot " << hostAt->dot << ", DOS "
                          << int{dosAt->index} << "=" << int{dosAt->value} << " at dot " << dosAt->dot;
    }
    const std::vector<pc::OplWrite> music =
        musicWrites(playBlockAsItStands(fixture::musicBlock(long64), endingWith(fixture::escKeystroke, 40)).writes);
    ASSERT_FALSE(music.empty());
    EXPECT_EQ(std::make_pair(music[0].index, music[0].value), std::make_pair(uint8_t{0xA1}, uint8_t{0x99}))
        << "the first write lies 72 000 bytes into the stream";
}

// Esc, keypad minus and keypad plus, pressed on the keyboard while the chords play, end the
// show through the filter; each leaves the timer as the BIOS set it, vector 8 the BIOS's
// and the card silent, on both machines.
TEST(MusicDriver, EveryEndGivesDosItsTimerAndVectorBackAndSilencesTheCard) {
    const std::vector<uint8_t> file =
        fixture::showFileWithMusic(fixture::plainShow(), fixture::musicBlock(fixture::denseTune(3)));
    std::map<uint8_t, std::vector<pc::OplWrite>> hostWrites;
    for (const Machine machine : {Machine::Host, Machine::Dos}) {
        if (machine == Machine::Dos && !runner::available()) continue;
        for (const uint8_t key : {0x01, 0x4A, 0x4E}) {
            const std::string name =
                std::string(machine == Machine::Host ? "host" : "DOS") + ", key " + std::to_string(key);
            const Played played = play(machine, file, pressing(key, 50));
            EXPECT_EQ(played.fault, "") << name;
            EXPECT_EQ(played.outcome.end, pc::RunEnd::Exited) << name;
            EXPECT_TRUE(played.hookedDuringRun) << name;
            if (machine == Machine::Host)
                hostWrites[key] = played.writes;
            else
                EXPECT_TRUE(played.writes == hostWrites[key]) << name << ": the writes differ from the host's";
            EXPECT_EQ(played.timerVector, pc::biosTimerHandlerAddress) << name;
            EXPECT_EQ(played.channel0.mode, 3) << name;
            EXPECT_EQ(played.channel0.reload, 0) << name;
            EXPECT_EQ(played.channel0.access, pc::PitAccess::LowThenHigh) << name;
            EXPECT_TRUE(played.channel0.counting) << name;
            // The last write to each voice's key-on register keys it off; the last to each
            // operator's level is full attenuation.
            for (uint8_t voice = 0; voice < musicVoices; ++voice) {
                const auto last = [&](uint8_t index) {
                    const auto it = std::find_if(played.writes.rbegin(), played.writes.rend(),
                                                 [&](const pc::OplWrite& write) { return write.index == index; });
                    return it == played.writes.rend() ? -1 : int{it->value};
                };
                EXPECT_EQ(last(static_cast<uint8_t>(0xB0 + voice)) & 0x20, 0) << name << ", voice " << int{voice};
                EXPECT_EQ(last(static_cast<uint8_t>(0x40 + musicOperatorOffsets[voice])), 0x3F) << name;
                EXPECT_EQ(last(static_cast<uint8_t>(0x43 + musicOperatorOffsets[voice])), 0x3F) << name;
            }
        }
    }
}

TEST(MusicDriver, TheBiosTickAdvances18Point2TimesASecondWhileTheMusicPlays) {
    const std::vector<uint8_t> file = fixture::showFileWithMusic(fixture::plainShow(), fixture::musicBlock(handTune()));
    // 350 retraces of 359 200 dots, 65536 PIT clocks a BIOS tick: 91.0 ticks.
    const double expected = 350.0 * pc::dotsPerFrame / (65536.0 * pc::pitDotsNumerator / pc::pitDotsDenominator);
    for (const Machine machine : {Machine::Host, Machine::Dos}) {
        if (machine == Machine::Dos && !runner::available()) continue;
        const Played played = play(machine, file, endingWith(fixture::escKeystroke, 460));
        EXPECT_EQ(played.fault, "");
        EXPECT_TRUE(played.hookedDuringRun);
        EXPECT_NEAR(played.ticksAt450 - played.ticksAt100, expected, 1.0);
    }
}

// No card, or no music: vector 8 and the timer are never touched, and nothing is written
// to the card.
TEST(MusicDriver, WithoutACardOrWithoutMusicTheShowRunsSilentAndTouchesNothing) {
    pc::PcSettings noCard;
    noCard.oplCard = false;
    struct Row {
        const char* name;
        std::vector<uint8_t> file;
        pc::PcSettings settings;
    };
    const Row rows[] = {
        {"music without a card", fixture::showFileWithMusic(fixture::plainShow(), fixture::musicBlock(handTune())),
         noCard},
        {"a card without music", showfile::serializeShowFile(fixture::plainShow()), {}},
    };
    for (const Row& row : rows) {
        for (const Machine machine : {Machine::Host, Machine::Dos}) {
            if (machine == Machine::Dos && !runner::available()) continue;
            const std::string name = std::string(row.name) + (machine == Machine::Host ? " (host)" : " (DOS)");
            const Played played = play(machine, row.file, endingWith(fixture::escKeystroke, 30, row.settings));
            EXPECT_EQ(played.fault, "") << name;
            EXPECT_EQ(played.outcome.end, pc::RunEnd::Exited) << name;
            EXPECT_FALSE(played.hookedDuringRun) << name;
            EXPECT_TRUE(played.writes.empty()) << name;
            EXPECT_EQ(played.channel0.loadDot, 0u) << name << ": the timer never reprogrammed";
        }
    }
}

}  // namespace

namespace {

// A chord takes the DOS player's interrupt some 6000 instructions, 2 ms at 3000 a
// millisecond, and the retrace signal lasts 64 us: unless the wait takes the retrace the
// interrupt saw, a third of the frames would wait a retrace more. With music the frames
// come as they come without it.
TEST(MusicDriver, UnderTheCpuModelAChordHidesNoRetraceFromTheFrameLoop) {
    if (!runner::available()) GTEST_SKIP() << "no x86 emulator in this build";
    // The built-in show without its own tune, against it with the dense one.
    showfile::ShowImage show = builtin::builtinShow();
    show.music.clear();
    show.data().preEffect = 1;
    show.data().openEffect = 1;
    // The mode 0x13 images that showed the one before again, counted from the first; from
    // the third on, since the detection's two retraces put the cut opening's first images
    // at another phase.
    const auto heldRetraces = [](const std::vector<uint8_t>& file, std::vector<pc::OplWrite>& writes) {
        std::vector<size_t> hashes;
        fixture::RunOptions options{.maxRetraces = 240};
        options.onRetrace = [&](pc::VirtualPc& pc, const pc::ScanOutImage& image) {
            if (pc.vga().mode != 0x13) return;
            hashes.push_back(std::hash<std::string_view>{}(std::string_view(
                reinterpret_cast<const char*>(image.pixels.data()), image.pixels.size() * sizeof(image.pixels[0]))));
        };
        pc::OplWriteLog log;
        options.beforeRun = [&](pc::VirtualPc& pc) { pc.setOplRecorder(&log); };
        const fixture::DosRun run = fixture::runExecutableOnRunner(
            file, options, {.confineWrites = false, .checkAccesses = false, .instructionsPerSecond = 3'000'000});
        EXPECT_EQ(run.fault, "");
        writes = log.writes;
        std::vector<size_t> held;
        for (size_t i = 3; i < hashes.size(); ++i)
            if (hashes[i] == hashes[i - 1]) held.push_back(i);
        EXPECT_GT(hashes.size(), 200u);
        return held;
    };
    std::vector<pc::OplWrite> silentWrites, musicWrites;
    const std::vector<size_t> silent = heldRetraces(showfile::serializeShowFile(show), silentWrites);
    const std::vector<size_t> music =
        heldRetraces(fixture::showFileWithMusic(show, fixture::musicBlock(fixture::denseTune(6))), musicWrites);
    EXPECT_TRUE(silentWrites.empty());
    EXPECT_GT(musicWrites.size(), 5000u) << "the chords played";
    EXPECT_EQ(music, silent);
}

// At 1000 instructions a millisecond a chord holds the interrupt for 5 ms, and the
// controller keeps one request a line: the driver leaves the rest of a chord to the tick
// that waits, so none is lost and the tune keeps its time, a chord every 12 ticks.
TEST(MusicDriver, AChordThatOutlastsTicksLosesNone) {
    if (!runner::available()) GTEST_SKIP() << "no x86 emulator in this build";
    pc::OplWriteLog log;
    fixture::RunOptions options{.maxRetraces = 200};
    options.beforeRun = [&](pc::VirtualPc& pc) { pc.setOplRecorder(&log); };
    const fixture::DosRun run = fixture::runExecutableOnRunner(
        fixture::showFileWithMusic(fixture::plainShow(), fixture::musicBlock(fixture::denseTune(12))), options,
        {.confineWrites = false, .checkAccesses = false, .instructionsPerSecond = 1'000'000});
    EXPECT_EQ(run.fault, "");
    // Voice 0 is keyed on first in each chord.
    std::vector<uint64_t> chords;
    for (const pc::OplWrite& write : log.writes)
        if (write.index == 0xB0 && write.value == 0x31) chords.push_back(write.dot);
    ASSERT_GT(chords.size(), 100u) << "the chords played";
    const double ticks = static_cast<double>(chords.back() - chords.front()) * pc::pitDotsDenominator /
                         (1193.0 * pc::pitDotsNumerator);
    EXPECT_NEAR(static_cast<double>(chords.size() - 1), ticks / 12, 1.0);
}

}  // namespace
