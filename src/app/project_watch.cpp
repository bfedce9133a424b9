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

// Where a watched run's news goes: standard error, or the status line that the terminal
// player draws while it has the terminal.
void report(frontend::StatusLine* status, const std::string& text, bool error) {
    // A good build takes the last fault back, and shows its own warnings, if any.
    if (status && status->drawn) {
        status->set(text);
        return;
    }
    if (status && !error) status->set({});
    if (!text.empty()) std::fprintf(stderr, "%s\n", text.c_str());
}

showfile::ShowImage buildReporting(const std::string& project, frontend::StatusLine* status) {
    authoring::BuiltShow built = authoring::buildProject(authoring::FolderFiles(project));
    std::string warnings;
    for (const std::string& warning : built.warnings) warnings += (warnings.empty() ? "" : "\n") + warning;
    report(status, warnings, false);
    return std::move(built.show);
}

}  // namespace

int playWatched(const std::string& given, const std::atomic<bool>& interrupted,
                const std::function<int(showfile::ShowImage&, const std::atomic<bool>& stop)>& play,
                frontend::StatusLine* status) {
    const std::string project = authoring::projectFolder(given).string();
    if (!authoring::isProjectFolder(project))
        throw InputError(project, "--watch needs a project folder (one with show.toml) to watch");
    FolderSnapshot snapshot(project);
    showfile::ShowImage show = buildReporting(project, nullptr);
    std::string lastError;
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
                    rebuilt = buildReporting(project, status);
                    lastError.clear();
                    if (!status || !status->drawn)
                        std::fprintf(stderr, "retrace: rebuilt %s; playing it from the start\n", project.c_str());
                    stop = true;
                } catch (const std::exception& error) {
                    lastError = std::string("retrace: ") + error.what();
                    report(status, lastError + "\nretrace: the show plays on as it was; save again to retry", true);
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
        if (!rebuilt || interrupted) {
            // Drawn over by the end of the show, the last fault is said again.
            if (!lastError.empty()) std::fprintf(stderr, "%s\n", lastError.c_str());
            return code;
        }
        show = std::move(*rebuilt);
    }
}
