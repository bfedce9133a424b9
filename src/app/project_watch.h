#pragma once
// Playing a project again each time one of its files is saved: the project is rebuilt, and
// a build that fails is reported on the terminal while the show plays on as it was.
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "frontend/status_line.h"
#include "showfile/show_file.h"

// The files of a folder, as their modification times and sizes.
class FolderSnapshot {
public:
    explicit FolderSnapshot(std::filesystem::path folder) : folder_(std::move(folder)) { changed(); }
    // True when a file was added, removed or written since the last call.
    bool changed();

private:
    std::filesystem::path folder_;
    std::map<std::string, std::pair<std::filesystem::file_time_type, uintmax_t>> files_;
};

// Plays the show `play` is given until it returns; `play` stops early when `stop` turns true.
// When the project changes and builds, `play` is stopped and called again with the new show;
// `interrupted` (Ctrl-C) stops it for good. Returns what the last call of `play` returned.
// While a terminal player draws `status`, what a rebuild reports goes there, not to
// standard error, where it would be drawn over; the last build error is printed again
// once the show is over.
int playWatched(const std::string& project, const std::atomic<bool>& interrupted,
                const std::function<int(showfile::ShowImage&, const std::atomic<bool>& stop)>& play,
                frontend::StatusLine* status = nullptr);
