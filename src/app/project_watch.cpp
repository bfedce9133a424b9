#include "app/project_watch.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "authoring/project.h"
#include "common/input_error.h"

bool FolderSnapshot::changed() {
    std::map<std::string, std::pair<std::filesystem::file_time_type, uintmax_t>> now;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::error_code fileError;
        if (!it->is_regular_file(fileError)) continue;
        now[it->path().string()] = {it->last_write_time(fileError), it->file_size(fileError)};
    }
    const bool different = now != files_;
    files_ = std::move(now);
    return different;
}

namespace {

showfile::ShowImage buildReporting(const std::string& project) {
    authoring::BuiltShow built = authoring::buildProject(authoring::FolderFiles(project));
    for (const std::string& warning : built.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
    return std::move(built.show);
}

}  // namespace

int playWatched(const std::string& given, const std::atomic<bool>& interrupted,
                const std::function<int(showfile::ShowImage&, const std::atomic<bool>& stop)>& play) {
    const std::string project = authoring::projectFolder(given).string();
    if (!authoring::isProjectFolder(project))
        throw InputError(project, "--watch needs a project folder (one with show.toml) to watch");
    FolderSnapshot snapshot(project);
    showfile::ShowImage show = buildReporting(project);
    std::fprintf(stderr, "retrace: watching %s: save a file to play it again (Ctrl-C to stop)\n", project.c_str());
    for (;;) {
        std::atomic<bool> stop = false, done = false;
        std::optional<showfile::ShowImage> rebuilt;
        std::thread watcher([&] {
            while (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                if (interrupted) stop = true;
                if (stop || !snapshot.changed()) continue;
                try {
                    rebuilt = buildReporting(project);
                    std::fprintf(stderr, "retrace: rebuilt %s; playing it from the start\n", project.c_str());
                    stop = true;
                } catch (const std::exception& error) {
                    std::fprintf(stderr, "retrace: %s\nretrace: the show plays on as it was; save again to retry\n",
                                 error.what());
                }
            }
        });
        int code = 0;
        try {
            code = play(show, stop);
        } catch (...) {
            done = true;
            watcher.join();
            throw;
        }
        done = true;
        watcher.join();
        if (!rebuilt || interrupted) return code;
        show = std::move(*rebuilt);
    }
}
