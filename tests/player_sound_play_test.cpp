// `play` with SDL's audio drivers: the disk driver writes what it plays to a file, to hold
// against the export's sound of the same show; the dummy driver and none play silent.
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
#include "music_fixture.h"
#include "pc/timing.h"
#include "render/opl_synthesizer.h"
#include "showfile/show_file.h"
#include "sound_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int64_t rate = render::soundSampleRate;

// The disk driver's own rate as it ran: it sleeps a buffer's length after writing each, so it
// runs slower than 48 kHz by the time its thread takes, several percent under a sanitizer on a
// loaded machine. Sample p of its file was asked for p samples of this rate after the first.
class DiskDeviceWatch {
public:
    explicit DiskDeviceWatch(fs::path file) : file_(std::move(file)) {}

    // The file's size, noting the moment it last changed.
    uintmax_t look() {
        std::error_code error;
        const uintmax_t size = fs::file_size(file_, error);
        if (error) return 0;
        if (size != lastSize_) {
            const auto now = std::chrono::steady_clock::now();
            if (!firstSize_) firstSize_ = size, firstAt_ = now;
            lastSize_ = size, lastAt_ = now;
        }
        return size;
    }

    // Samples a second between the first buffer seen and the last, or the nominal rate when
    // fewer than two were.
    double samplesPerSecond() const {
        const double seconds = std::chrono::duration<double>(lastAt_ - firstAt_).count();
        if (lastSize_ <= firstSize_ || seconds <= 0) return double(rate);
        return double(lastSize_ - firstSize_) / 4 / seconds;
    }

private:
    fs::path file_;
    uintmax_t firstSize_ = 0, lastSize_ = 0;
    std::chrono::steady_clock::time_point firstAt_{}, lastAt_{};
};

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
        for (const pc::OplWrite& write : fixture::sineNotes({}, 0)) tune.push_back({0, write.index, write.value});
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
                            const std::string& awaited = "", DiskDeviceWatch* watch = nullptr) {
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
        DiskDeviceWatch ownWatch(folder_ / "sound.raw");
        if (!watch) watch = &ownWatch;
        const auto ready = [&] {
            std::error_code error;
            if (toFile) return watch->look() >= enough;
            return std::chrono::steady_clock::now() - started >= std::chrono::duration<double>(seconds) &&
                   child_process::readFile(errors).find(awaited) != std::string::npos;
        };
        while (std::chrono::steady_clock::now() < deadline && !ready())
            if (child_process::waitFor(pid, 2ms)) break;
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
    void expectTheExportsOnsetsOneBufferLate(const std::vector<int16_t>& sound, const std::string& errors,
                                             double deviceRate) {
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

        const std::vector<size_t> heard = fixture::soundOnsets(sound), due = fixture::soundOnsets(expected);
        ASSERT_EQ(due.size(), 2u);
        ASSERT_EQ(heard.size(), 2u) << errors;
        // The export's sample 0 is the first retrace; the device's first buffer ends at the clock.
        const double origin = double(pc::retraceStartDots) / pc::dotsPerSecond * 1000, lag = 100;
        for (size_t i = 0; i < 2; ++i) {
            const double dueMs = due[i] * 1000.0 / rate + origin;
            EXPECT_NEAR(heard[i] * 1000.0 / deviceRate, dueMs + lag, 3.0 + 0.02 * dueMs)
                << "onset " << i << ", the device at " << deviceRate << " samples a second";
        }
        EXPECT_NEAR(double(heard[1] - heard[0]) * rate / deviceRate, double(due[1] - due[0]),
                    rate * 0.003 + 0.02 * (due[1] - due[0]))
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

// The disk driver runs slower than its rate; the sound follows the clock all the same, so the
// file of 100 ms buffers is short of the export by as much as the device was slow.
TEST_F(PlaySound, DiskDriverWritesTheExportsOnsetsOneBufferLate) {
    DiskDeviceWatch watch(folder_ / "sound.raw");
    const child_process::Ran ran = play("disk", {"--sound-buffer", "4800", "--sound-report"}, 1.6, "", &watch);
    ASSERT_EQ(ran.code, 130) << ran.errors;
    expectTheExportsOnsetsOneBufferLate(diskSound(), ran.errors, watch.samplesPerSecond());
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
        DiskDeviceWatch watch(folder_ / "sound.raw");
        while (std::chrono::steady_clock::now() < deadline && watch.look() < 1.6 * rate * 4)
            std::this_thread::sleep_for(2ms);
        tmux({"send-keys", "-t", "play", key});
        while (std::chrono::steady_clock::now() < deadline && !fs::exists(folder_ / "code"))
            std::this_thread::sleep_for(20ms);
        const std::string code = child_process::readFile(folder_ / "code");
        const std::string errors = child_process::readFile(folder_ / "errors.txt");
        tmux({"kill-server"});
        EXPECT_EQ(code, exitCode) << key << ": " << errors;
        expectTheExportsOnsetsOneBufferLate(diskSound(), errors, watch.samplesPerSecond());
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
