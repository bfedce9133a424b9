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

}  // namespace
