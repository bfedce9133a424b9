// The player's sound: the card's writes through the queue to the chip, each buffer of the
// device covering the show's samples its pace gives, against the export's synthesis of the
// same writes; and `play` itself through SDL's disk, dummy and absent audio drivers.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "authoring/project.h"
#include "authoring_project_fixture.h"
#include "child_process.h"
#include "common/atomic_file.h"
#include "frontend/opl_write_queue.h"
#include "frontend/sound_pace.h"
#include "frontend/sound_stream.h"
#include "music_fixture.h"
#include "pc/timing.h"
#include "render/sound_writer.h"
#include "showfile/show_file.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using frontend::SoundAim;

constexpr int64_t rate = render::soundSampleRate;

uint64_t dotAtMilliseconds(uint64_t milliseconds) {
    return milliseconds * (pc::dotsPerSecond / 1000);
}

// Voice 0's carrier alone as a sine, its attack instant and its release the fastest: keyed
// on at each of `onsets` (milliseconds) and off `length` after, so each onset follows silence.
std::vector<pc::OplWrite> sineNotes(const std::vector<uint64_t>& onsets, uint64_t length) {
    std::vector<pc::OplWrite> writes;
    for (const auto& [index, value] : std::vector<std::pair<uint8_t, uint8_t>>{{0x20, 0x01},
                                                                               {0x40, 0x3F},
                                                                               {0x23, 0x01},
                                                                               {0x43, 0x00},
                                                                               {0x63, 0xF0},
                                                                               {0x83, 0x0F},
                                                                               {0xC0, 0x00},
                                                                               {0xA0, 0x98}})
        writes.push_back({dotAtMilliseconds(1), index, value});
    for (const uint64_t onset : onsets) {
        writes.push_back({dotAtMilliseconds(onset), 0xB0, 0x31});
        writes.push_back({dotAtMilliseconds(onset + length), 0xB0, 0x11});
    }
    return writes;
}

bool loud(const std::vector<int16_t>& interleaved, size_t frame) {
    return std::abs(interleaved[2 * frame]) > 1 || std::abs(interleaved[2 * frame + 1]) > 1;
}

// The frames at which the sound starts after at least 5 ms of silence.
std::vector<size_t> onsets(const std::vector<int16_t>& interleaved) {
    std::vector<size_t> found;
    size_t quiet = 240;
    for (size_t frame = 0; frame < interleaved.size() / 2; ++frame) {
        if (!loud(interleaved, frame)) {
            ++quiet;
            continue;
        }
        if (quiet >= 240) found.push_back(frame);
        quiet = 0;
    }
    return found;
}

TEST(SoundPace, AdvanceKeepsTheBufferWithinTheDeadbandOfItsTarget) {
    constexpr size_t frames = 480;
    constexpr int64_t far = int64_t{1} << 40;
    struct Row {
        const char* name;
        int64_t target;  // where the buffer's end should be, from a position of 0
        int64_t horizon;
        int64_t advance;
    };
    const Row rows[] = {
        {"on time", 480, far, 480},
        {"ahead within the deadband", 480 - 192, far, 480},
        {"behind within the deadband", 480 + 192, far, 480},
        {"behind beyond it: half the error more", 480 + 400, far, 680},
        {"ahead beyond it: half the error less", 480 - 400, far, 280},
        {"far behind, short of the jump: at most half the buffer", 480 + 4000, far, 720},
        {"far ahead, short of the jump: at least half the buffer", 480 - 4000, far, 240},
        {"beyond the jump behind: all at once", 480 + 10000, far, 10480},
        {"beyond the jump ahead: waits", 480 - 10000, far, 0},
        {"the show has made its writes only so far", 480, 100, 100},
        {"the show is behind the sound", 480, -50, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(frontend::soundAdvance(0, frames, {true, row.target, row.horizon}), row.advance) << row.name;
}

TEST(SoundPace, AimFollowsTheClockOrTheRetracesTheShowReached) {
    constexpr int64_t start = 5'000'000'000;
    struct Row {
        const char* name;
        frontend::LivePace pace;
        int64_t now;
        SoundAim aim;
    };
    const uint64_t retrace10 = pc::retraceStartDot(10);
    const Row rows[] = {
        {"before the run begins", {0, frontend::Sync::Clock, 0}, start, {false, render::sampleAtDot(0), 0}},
        {"a second on the clock",
         {start, frontend::Sync::Clock, retrace10},
         start + 1'000'000'000,
         {true, rate, render::sampleAtDot(static_cast<int64_t>(retrace10))}},
        {"before the clock's start", {start, frontend::Sync::Clock, 0}, start - 500'000'000, {true, -rate / 2, 0}},
        {"locked to the display: the retrace before the one reached",
         {start, frontend::Sync::Display, retrace10},
         start + 9'000'000'000,
         {true, render::sampleAtDot(static_cast<int64_t>(pc::retraceStartDot(9))),
          render::sampleAtDot(static_cast<int64_t>(retrace10))}},
    };
    for (const Row& row : rows) {
        const SoundAim aim = frontend::soundAim(row.pace, row.now);
        if (row.aim.begun) {
            EXPECT_EQ(aim.targetSample, row.aim.targetSample) << row.name;
            EXPECT_EQ(aim.horizonSample, row.aim.horizonSample) << row.name;
        }
        EXPECT_EQ(aim.begun, row.aim.begun) << row.name;
    }
}

TEST(OplWriteQueue, HandsOnWritesInOrderAndCountsThoseAFullRingLeavesOut) {
    frontend::OplWriteQueue queue;
    EXPECT_EQ(queue.front(), nullptr);
    for (size_t i = 0; i < frontend::OplWriteQueue::capacity + 3; ++i)
        queue.oplWritten({i, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)});
    EXPECT_EQ(queue.writesLost(), 3u);
    for (size_t i = 0; i < frontend::OplWriteQueue::capacity; ++i) {
        ASSERT_NE(queue.front(), nullptr) << i;
        ASSERT_EQ(queue.front()->dot, i);
        queue.pop();
        if (i == 0) queue.oplWritten({99, 1, 2});  // room again, after the ring wrapped
    }
    ASSERT_NE(queue.front(), nullptr);
    EXPECT_EQ(queue.front()->dot, 99u);
    queue.pop();
    EXPECT_EQ(queue.front(), nullptr);
}

// A device that asks for a buffer every `period` seconds of the host's clock, each buffer
// aimed as `aimAt` says at that moment. Returns the sound, and each write's error: when it is
// heard (its buffer played from the moment it is asked for, the write at its share of the
// buffer) less the moment `dueAt` gives it and the one buffer the sound lags by.
struct Playback {
    std::vector<int16_t> samples;
    // The moment each write was heard, and its error in milliseconds.
    std::vector<std::pair<double, double>> writeErrors;
    frontend::SoundTally tally;
    double worstErrorMsAfter(double seconds) const {
        double worst = 0;
        for (const auto& [heard, error] : writeErrors)
            if (heard >= seconds) worst = std::max(worst, std::abs(error));
        return worst;
    }
};

struct Device {
    size_t frames = 480;
    double periodSeconds = 480.0 / rate;
    double seconds = 1;
    std::function<SoundAim(double wall)> aimAt;
    std::function<double(uint64_t dot)> dueAt = [](uint64_t dot) { return double(dot) / pc::dotsPerSecond; };
};

// On the clock from the host's moment 0, the show's writes made up to a retrace ahead.
SoundAim onTheClock(double wall) {
    const int64_t clock = std::llround(wall * rate);
    return {true, clock, clock + rate / 70};
}

Playback playOnDevice(const std::vector<pc::OplWrite>& writes, const Device& device, unsigned volume = 100) {
    frontend::OplWriteQueue queue;
    for (const pc::OplWrite& write : writes) queue.oplWritten(write);
    frontend::SoundStream stream(queue, volume);
    Playback playback;
    std::vector<int16_t> buffer(device.frames * 2);
    size_t written = 0;
    for (double wall = device.periodSeconds; wall < device.seconds; wall += device.periodSeconds) {
        const int64_t before = stream.position();
        stream.fill(buffer.data(), device.frames, device.aimAt(wall));
        const int64_t after = stream.position();
        for (; written < writes.size(); ++written) {
            const int64_t sample = render::sampleAtDot(static_cast<int64_t>(writes[written].dot));
            if (sample >= after) break;
            const double share = after > before ? double(std::max<int64_t>(sample - before, 0)) / (after - before) : 0;
            const double heard = wall + share * device.periodSeconds;
            const double error = heard - device.dueAt(writes[written].dot) - device.periodSeconds;
            playback.writeErrors.emplace_back(heard, error * 1000);
        }
        playback.samples.insert(playback.samples.end(), buffer.begin(), buffer.end());
    }
    playback.tally = stream.tally();
    return playback;
}

TEST(SoundStream, OnAnExactDeviceEachWriteIsAtTheSampleTheExportGivesIt) {
    const std::vector<pc::OplWrite> writes = sineNotes({300, 700, 1100}, 200);
    const Playback played = playOnDevice(writes, {.seconds = 1.5, .aimAt = onTheClock});
    render::OplSynthesis exported(0);
    for (const pc::OplWrite& write : writes) exported.oplWritten(write);
    // The first buffer covers the show's samples up to the clock's moment of the first call.
    const std::vector<int16_t> expected = exported.finish(dotAtMilliseconds(1490));
    ASSERT_GE(played.samples.size(), expected.size());
    const std::vector<size_t> found = onsets(played.samples);
    ASSERT_EQ(found, onsets(expected));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), played.samples.begin()))
        << "the stream's samples differ from the export's";
    EXPECT_EQ(played.tally.corrected, 0u);
}

TEST(SoundStream, VolumeScalesTheAmplitude) {
    const std::vector<pc::OplWrite> writes = sineNotes({100}, 300);
    const Device device{.seconds = 0.3, .aimAt = onTheClock};
    const Playback full = playOnDevice(writes, device);
    const Playback quarter = playOnDevice(writes, device, 25);
    const Playback none = playOnDevice(writes, device, 0);
    ASSERT_EQ(full.samples.size(), quarter.samples.size());
    int peak = 0;
    for (size_t i = 0; i < full.samples.size(); ++i) {
        EXPECT_EQ(quarter.samples[i], full.samples[i] * 25 / 100) << i;
        EXPECT_EQ(none.samples[i], 0) << i;
        peak = std::max(peak, std::abs(int(full.samples[i])));
    }
    EXPECT_GT(peak, 500);
}

// A device whose crystal runs 2% fast or slow, or a hair off, for 30 s: uncorrected, the
// sound would part from the picture by 600 ms.
TEST(SoundStream, ADeviceOffItsRateStaysWithTheClock) {
    std::vector<uint64_t> notes;
    for (uint64_t ms = 200; ms < 30'000; ms += 250) notes.push_back(ms);
    const std::vector<pc::OplWrite> writes = sineNotes(notes, 100);
    for (const double off : {-0.02, 0.02, 0.0001}) {
        const Playback played =
            playOnDevice(writes, {.periodSeconds = 480.0 / rate * (1 + off), .seconds = 30.2, .aimAt = onTheClock});
        ASSERT_EQ(played.writeErrors.size(), writes.size());
        EXPECT_LT(played.worstErrorMsAfter(0), 6.0) << "device off by " << off;
        EXPECT_LE(std::abs(played.tally.largestError), 2 * frontend::soundDeadbandSamples) << "device off by " << off;
        // Every note is played: its onset is in the sound.
        EXPECT_EQ(onsets(played.samples).size(), notes.size()) << "device off by " << off;
    }
}

// Locked to a 60 Hz display the show runs at 60 retraces a second: the sound keeps with the
// pictures, its notes at the same pitch, their times stretched by 70/60.
TEST(SoundStream, LockedToTheDisplayTheSoundFollowsTheRetracesShown) {
    std::vector<uint64_t> notes;
    for (uint64_t ms = 200; ms < 10'000; ms += 250) notes.push_back(ms);
    const std::vector<pc::OplWrite> writes = sineNotes(notes, 100);
    constexpr double refresh = 1.0 / 60;
    const Device device{
        .seconds = 12.5,
        // Retrace r on screen from refresh r - 1 on; the show has run to the next.
        .aimAt =
            [](double wall) {
                const auto shown = static_cast<uint64_t>(wall / refresh) + 1;
                return frontend::soundAim({1, frontend::Sync::Display, pc::retraceStartDot(shown + 1)}, 0);
            },
        // A write on screen at its retrace's refresh and its share of the retrace after.
        .dueAt =
            [](uint64_t dot) {
                return (double(dot) - double(pc::retraceStartDots)) / double(pc::dotsPerFrame) * refresh;
            },
    };
    const Playback played = playOnDevice(writes, device);
    EXPECT_GT(played.writeErrors.size(), writes.size() - 4);
    EXPECT_LT(played.worstErrorMsAfter(1), 20.0) << "ms between a note and its picture";
}

// The host stalls for 1.5 s a second into the show: the show makes no writes, and then the
// clock starts again from the late retrace. The sound waits at the last write made, and goes
// on with the show from there.
TEST(SoundStream, AStallOfTheHostHoldsTheSoundAndMovesItOnWithTheClock) {
    std::vector<uint64_t> notes;
    for (uint64_t ms = 200; ms < 5'000; ms += 250) notes.push_back(ms);
    const std::vector<pc::OplWrite> writes = sineNotes(notes, 100);
    constexpr double stallAt = 1.0, stall = 1.5;
    const Device device{
        .seconds = 7,
        .aimAt =
            [](double wall) {
                if (wall < stallAt) return onTheClock(wall);
                const int64_t reached = std::llround(stallAt * rate) + rate / 70;
                if (wall < stallAt + stall) return SoundAim{true, std::llround(wall * rate), reached};
                return onTheClock(wall - stall);
            },
        .dueAt =
            [](uint64_t dot) {
                const double seconds = double(dot) / pc::dotsPerSecond;
                return seconds < stallAt + 1.0 / 70 ? seconds : seconds + stall;
            },
    };
    const Playback played = playOnDevice(writes, device);
    ASSERT_EQ(played.writeErrors.size(), writes.size());
    for (const auto& [heard, error] : played.writeErrors)
        EXPECT_FALSE(heard > stallAt + 0.02 && heard < stallAt + stall) << "a write heard in the stall at " << heard;
    EXPECT_LT(played.worstErrorMsAfter(stallAt + stall + 0.5), 6.0);
    EXPECT_GT(played.tally.held, 100u);
}

// `play` with SDL's audio drivers: the disk driver writes what it plays to a file.
class PlaySound : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("retrace-play-sound-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // Notes at 500 and 900 ms of the show, 150 ms each.
        authoring::MemoryFiles files = fixture::smallProject(std::string(fixture::smallProjectBase) +
                                                             "[music]\nfile = \"tune.dro\"\nloop = false\n");
        std::vector<fixture::TimedWrite> tune;
        for (const pc::OplWrite& write : sineNotes({}, 0)) tune.push_back({0, write.index, write.value});
        for (const uint32_t at : {500u, 900u}) {
            tune.push_back({at, 0xB0, 0x31});
            tune.push_back({at + 150, 0xB0, 0x11});
        }
        files.files["tune.dro"] = fixture::dro2File(tune);
        show_ = folder_ / "tune.exe";
        writeFileAtomically(show_, showfile::serializeShowFile(authoring::buildProject(files).show));
    }
    void TearDown() override {
        if (!getenv("KEEP")) fs::remove_all(folder_);
    }

    // Plays the show in an off-screen window with the given audio driver for `seconds`, and
    // then until the disk file holds that much sound or the errors hold `awaited`, then
    // interrupts it.
    child_process::Ran play(const std::string& driver, std::vector<std::string> options, double seconds,
                            const std::string& awaited = "") {
        const bool toFile = driver == "disk" && std::find(options.begin(), options.end(), "--mute") == options.end();
        std::vector<std::string> arguments{RETRACE_BINARY, "play", show_.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const fs::path errors = folder_ / "errors.txt";
        const pid_t pid = child_process::spawn({.arguments = arguments,
                                                .environment = {{"SDL_VIDEODRIVER", "offscreen"},
                                                                {"SDL_AUDIODRIVER", driver},
                                                                {"SDL_DISKAUDIOFILE", (folder_ / "sound.raw").string()},
                                                                {"ASAN_OPTIONS", "detect_leaks=0"}},
                                                .errors = errors});
        const auto started = std::chrono::steady_clock::now();
        const auto deadline = started + std::chrono::duration<double>(seconds + 20);
        const auto enough = static_cast<uintmax_t>(seconds * rate * 4);
        const auto ready = [&] {
            std::error_code error;
            if (toFile) return fs::file_size(folder_ / "sound.raw", error) >= enough && !error;
            return std::chrono::steady_clock::now() - started >= std::chrono::duration<double>(seconds) &&
                   child_process::readFile(errors).find(awaited) != std::string::npos;
        };
        while (std::chrono::steady_clock::now() < deadline && !ready())
            if (child_process::waitFor(pid, 20ms)) break;
        kill(pid, SIGINT);
        child_process::Ran ran;
        ran.code = child_process::waitFor(pid, 10s);
        if (!ran.code) child_process::finish(pid);
        ran.errors = child_process::readFile(errors);
        return ran;
    }

    // The export's two onsets in the sound a device of 100 ms buffers wrote, and the report's
    // largest error off the pictures within the 20 ms that part a sound from its picture to the
    // ear: a show that runs late on a loaded machine holds the sound back with it.
    void expectTheExportsOnsetsOneBufferLate(const std::vector<int16_t>& sound, const std::string& errors) {
        const size_t report = errors.find("ms at most after the first second");
        ASSERT_NE(report, std::string::npos) << errors;
        const size_t number = errors.rfind(", ", report);
        EXPECT_LT(std::abs(std::stod(errors.substr(number + 2))), 20.0) << "ms off the pictures: " << errors;
        const fs::path wav = folder_ / "tune.wav";
        const child_process::Ran exported = child_process::runToEnd(
            {.arguments = {RETRACE_BINARY, "export", show_.string(), "--to", "100", "-o", wav.string()}}, 30s);
        ASSERT_EQ(exported.code, 0) << exported.errors;
        const std::string bytes = child_process::readFile(wav);
        std::vector<int16_t> expected((bytes.size() - 44) / 2);
        std::memcpy(expected.data(), bytes.data() + 44, expected.size() * 2);

        const std::vector<size_t> heard = onsets(sound), due = onsets(expected);
        ASSERT_EQ(due.size(), 2u);
        ASSERT_EQ(heard.size(), 2u) << errors;
        // The export's sample 0 is the first retrace; the device's first buffer ends at the clock.
        const double origin = double(pc::retraceStartDots) / pc::dotsPerSecond * 1000, lag = 100;
        for (size_t i = 0; i < 2; ++i) {
            const double dueMs = due[i] * 1000.0 / rate + origin;
            EXPECT_NEAR(heard[i] * 1000.0 / rate, dueMs + lag, 3.0 + 0.02 * dueMs) << "onset " << i;
        }
        EXPECT_NEAR(double(heard[1] - heard[0]), double(due[1] - due[0]), rate * 0.003 + 0.02 * (due[1] - due[0]))
            << "samples from the first note to the second";
    }

    std::vector<int16_t> diskSound() const {
        const std::string bytes = child_process::readFile(folder_ / "sound.raw");
        std::vector<int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }

    fs::path folder_;
    fs::path show_;
};

// The disk driver paces itself by sleeping a buffer's length after writing each, so it runs
// slower than its rate by the time its thread takes, a percent on a loaded machine; the sound
// follows the clock all the same, a file of 100 ms buffers short of the export by that much.
TEST_F(PlaySound, DiskDriverWritesTheExportsOnsetsOneBufferLate) {
    const child_process::Ran ran = play("disk", {"--sound-buffer", "4800", "--sound-report"}, 1.6);
    ASSERT_EQ(ran.code, 130) << ran.errors;
    expectTheExportsOnsetsOneBufferLate(diskSound(), ran.errors);
}

// In the terminal the same; Esc ends the show and Ctrl-C the run, the sound with either.
TEST_F(PlaySound, TerminalPlaysItTooUntilEscOrCtrlC) {
    if (!child_process::onPath("tmux")) GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
    const std::string socket = "retrace-sound-" + std::to_string(::getpid());
    const auto tmux = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"tmux", "-L", socket, "-f", "/dev/null"});
        return child_process::runToEnd({.arguments = std::move(arguments)}, 10s);
    };
    const std::string f = folder_.string();
    for (const auto& [key, exitCode] : {std::pair{"Escape", "0\n"}, std::pair{"C-c", "130\n"}}) {
        fs::remove(folder_ / "sound.raw");
        fs::remove(folder_ / "code");
        tmux({"new-session", "-d", "-s", "play", "-x", "100", "-y", "40",
              "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + f + "/sound.raw ASAN_OPTIONS=detect_leaks=0 " +
                  RETRACE_BINARY + " play " + show_.string() + " --terminal --sound-buffer 4800 --sound-report 2> " +
                  f + "/errors.txt; echo $? > " + f + "/code.tmp; mv " + f + "/code.tmp " + f +
                  "/code; exec sleep 600"});
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        std::error_code error;
        while (std::chrono::steady_clock::now() < deadline &&
               !(fs::file_size(folder_ / "sound.raw", error) >= 1.6 * rate * 4 && !error))
            std::this_thread::sleep_for(20ms);
        tmux({"send-keys", "-t", "play", key});
        while (std::chrono::steady_clock::now() < deadline && !fs::exists(folder_ / "code"))
            std::this_thread::sleep_for(20ms);
        const std::string code = child_process::readFile(folder_ / "code");
        const std::string errors = child_process::readFile(folder_ / "errors.txt");
        tmux({"kill-server"});
        EXPECT_EQ(code, exitCode) << key << ": " << errors;
        expectTheExportsOnsetsOneBufferLate(diskSound(), errors);
    }
}

// The line that says the show plays silent waits for the terminal to be given back, where it
// stays on the screen.
TEST_F(PlaySound, InTheTerminalTheSilentLineComesAfterTheShow) {
    if (!child_process::onPath("tmux")) GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
    const std::string socket = "retrace-silent-" + std::to_string(::getpid());
    const auto tmux = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"tmux", "-L", socket, "-f", "/dev/null"});
        return child_process::runToEnd({.arguments = std::move(arguments)}, 10s).output;
    };
    tmux({"new-session", "-d", "-s", "play", "-x", "100", "-y", "40",
          "SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 " + std::string(RETRACE_BINARY) + " play " +
              show_.string() + " --terminal; echo run-over-$?; exec sleep 600"});
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    const auto waitFor = [&](const std::function<bool()>& condition) {
        while (std::chrono::steady_clock::now() < deadline && !condition()) std::this_thread::sleep_for(50ms);
        return condition();
    };
    const auto screen = [&] { return tmux({"capture-pane", "-p", "-t", "play"}); };
    EXPECT_TRUE(waitFor([&] { return tmux({"display-message", "-p", "-t", "play", "#{alternate_on}"}) == "1\n"; }));
    EXPECT_EQ(screen().find("no sound"), std::string::npos) << "said on the show's screen";
    tmux({"send-keys", "-t", "play", "C-c"});
    EXPECT_TRUE(waitFor([&] { return screen().find("run-over-130") != std::string::npos; })) << screen();
    const std::string after = screen();
    tmux({"kill-server"});
    EXPECT_NE(after.find("retrace: no sound (SDL has only its dummy audio driver); the show plays silent\n"),
              std::string::npos)
        << after;
}

TEST_F(PlaySound, WithoutADeviceThePlayGoesOnSilentSayingSoOnce) {
    for (const char* driver : {"dummy", "none"}) {
        const child_process::Ran ran = play(driver, {}, 0.5, "the show plays silent");
        EXPECT_EQ(ran.code, 130) << driver << ": " << ran.errors;
        size_t lines = 0;
        for (size_t at = ran.errors.find("sound"); at != std::string::npos; at = ran.errors.find("sound", at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << driver << ": " << ran.errors;
        EXPECT_NE(ran.errors.find("retrace: no sound ("), std::string::npos) << driver << ": " << ran.errors;
        EXPECT_NE(ran.errors.find("); the show plays silent\n"), std::string::npos) << driver << ": " << ran.errors;
        EXPECT_NE(ran.errors.find("retrace: interrupted after"), std::string::npos) << driver << ": " << ran.errors;
    }
}

TEST_F(PlaySound, MuteOpensNoDevice) {
    const child_process::Ran ran = play("disk", {"--mute"}, 1.0);
    EXPECT_EQ(ran.code, 130) << ran.errors;
    EXPECT_FALSE(fs::exists(folder_ / "sound.raw"));
    EXPECT_EQ(ran.errors.find("sound"), std::string::npos) << ran.errors;
    EXPECT_NE(ran.errors.find("retrace: interrupted after"), std::string::npos) << ran.errors;
}

}  // namespace
