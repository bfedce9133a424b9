// Playing a project again when it is saved: a build that works restarts the show with it, one
// that fails leaves the show playing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "authoring/project_files.h"
#include "authoring_project_fixture.h"
#include "child_process.h"
#include "common/atomic_file.h"
#include "project_watch.h"
#include "wait_until.h"

namespace {

namespace fs = std::filesystem;

void save(const fs::path& file, const std::string& text) {
    // A later modification time than the last save, on any file system's clock.
    const auto before = fs::exists(file) ? fs::last_write_time(file) : fs::file_time_type::min();
    writeFileAtomically(file, std::string_view(text));
    if (fs::last_write_time(file) <= before) fs::last_write_time(file, before + std::chrono::seconds(1));
}

using namespace std::chrono_literals;

// Standard error into a file while this lasts, for a test that waits for what is said there.
class StandardErrorInFile {
public:
    explicit StandardErrorInFile(fs::path file) : file_(std::move(file)) {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int into = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(into, STDERR_FILENO);
        close(into);
    }
    ~StandardErrorInFile() {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        fs::remove(file_);
    }
    StandardErrorInFile(const StandardErrorInFile&) = delete;
    StandardErrorInFile& operator=(const StandardErrorInFile&) = delete;

    bool says(const std::string& text) const { return child_process::readFile(file_).find(text) != std::string::npos; }

private:
    fs::path file_;
    int saved_ = -1;
};

TEST(PlayWatch, SavedProjectRestartsTheShowAndABrokenOneLeavesItPlaying) {
    const fs::path folder = fs::temp_directory_path() / ("retrace-watch-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    authoring::writeProjectFiles(folder, fixture::smallProject(fixture::smallProjectBase, "FIRST "));
    std::atomic<bool> interrupted = false;
    std::vector<std::string> played;
    std::vector<bool> stopped;
    const StandardErrorInFile errors(fs::temp_directory_path() /
                                     ("retrace-watch-errors-" + std::to_string(::getpid())));
    const int code =
        playWatched(folder.string(), interrupted, [&](showfile::ShowImage& show, const std::atomic<bool>& stop) {
            played.push_back(std::string(reinterpret_cast<const char*>(show.data().scrollScript), 6));
            if (played.size() == 1) {
                // A save that does not build: once the watch has said so, the show must go on.
                save(folder / "script.txt", "{slower}{slower}{slower}X");
                EXPECT_TRUE(waitUntil([&] { return errors.says("the show plays on as it was"); }, 10s, 50ms))
                    << "the broken build was never reported";
                stopped.push_back(stop);
                save(folder / "script.txt", "AGAIN ");
            } else {
                interrupted = true;
            }
            waitUntil([&] { return stop.load(); }, 5s, 50ms);
            stopped.push_back(stop);
            return static_cast<int>(played.size());
        });
    EXPECT_EQ(played, (std::vector<std::string>{"FIRST ", "AGAIN "}));
    EXPECT_EQ(stopped, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(code, 2);  // what the last play returned, once interrupted
    fs::remove_all(folder);
}

// In the terminal the picture takes the screen: a build error goes to the status line the
// player draws, a good build takes it back, and the last error is said again at the end.
TEST(PlayWatch, InTheTerminalABuildErrorIsDrawnByThePlayerAndSaidAgainAtTheEnd) {
    const fs::path folder = fs::temp_directory_path() / ("retrace-watch-status-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    authoring::writeProjectFiles(folder, fixture::smallProject(fixture::smallProjectBase, "FIRST "));
    std::atomic<bool> interrupted = false;
    frontend::StatusLine status;
    std::vector<std::string> shown;
    auto waitForStatus = [&](bool empty) {
        waitUntil([&] { return status.get().second.empty() == empty; }, 5s, 50ms);
        return status.get().second;
    };
    testing::internal::CaptureStderr();
    playWatched(
        folder.string(), interrupted,
        [&](showfile::ShowImage&, const std::atomic<bool>& stop) {
            status.drawn = true;
            save(folder / "script.txt", "{slower}{slower}{slower}X");
            shown.push_back(waitForStatus(false));
            save(folder / "script.txt", "{spede 1}X");
            waitUntil(
                [&] {
                    const std::string text = status.get().second;
                    return !text.empty() && text != shown.back();
                },
                5s, 50ms);
            shown.push_back(status.get().second);
            interrupted = true;
            waitUntil([&] { return stop.load(); }, 5s, 50ms);
            status.drawn = false;
            return 0;
        },
        &status);
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].find("script.txt:1:17: slower at speed 0"), std::string::npos) << shown[0];
    EXPECT_NE(shown[1].find("script.txt:1:1: unknown code {spede 1}"), std::string::npos) << shown[1];
    EXPECT_EQ(printed.find("slower at speed 0"), std::string::npos) << "drawn over while the show played";
    EXPECT_NE(printed.find("unknown code {spede 1}"), std::string::npos) << printed;

    unsigned lines = 0;
    const std::string rows = frontend::statusRows("one\ntwo\nthree\nfour", 8, 6, 0, lines);
    EXPECT_EQ(lines, 2u);
    EXPECT_EQ(rows, "\x1b[5;1H\x1b[0;7m one\x1b[K\x1b[0m\x1b[6;1H\x1b[0;7m (3 more\x1b[K\x1b[0m");
    fs::remove_all(folder);
}

}  // namespace
