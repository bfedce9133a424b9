// Playing a project again when it is saved: a build that works restarts the show with it, one
// that fails leaves the show playing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "authoring/project_files.h"
#include "authoring_project_fixture.h"
#include "common/atomic_file.h"
#include "project_watch.h"

namespace {

namespace fs = std::filesystem;

void save(const fs::path& file, const std::string& text) {
    // A later modification time than the last save, on any file system's clock.
    const auto before = fs::exists(file) ? fs::last_write_time(file) : fs::file_time_type::min();
    writeFileAtomically(file, std::string_view(text));
    if (fs::last_write_time(file) <= before) fs::last_write_time(file, before + std::chrono::seconds(1));
}

TEST(PlayWatch, SavedProjectRestartsTheShowAndABrokenOneLeavesItPlaying) {
    const fs::path folder = fs::temp_directory_path() / ("retrace-watch-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    authoring::writeProjectFiles(folder, fixture::smallProject(fixture::smallProjectBase, "FIRST "));
    std::atomic<bool> interrupted = false;
    std::vector<std::string> played;
    std::vector<bool> stopped;
    const int code =
        playWatched(folder.string(), interrupted, [&](showfile::ShowImage& show, const std::atomic<bool>& stop) {
            played.push_back(std::string(reinterpret_cast<const char*>(show.data().scrollScript), 6));
            if (played.size() == 1) {
                // A save that does not build: the show must go on.
                save(folder / "script.txt", "{slower}{slower}{slower}X");
                std::this_thread::sleep_for(std::chrono::milliseconds(800));
                stopped.push_back(stop);
                save(folder / "script.txt", "AGAIN ");
            } else {
                interrupted = true;
            }
            for (int wait = 0; wait < 100 && !stop; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(50));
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
        for (int wait = 0; wait < 100 && status.get().second.empty() != empty; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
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
            for (int wait = 0; wait < 100 && waitForStatus(false) == shown.back(); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            shown.push_back(status.get().second);
            interrupted = true;
            for (int wait = 0; wait < 100 && !stop; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(50));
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
