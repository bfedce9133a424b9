#pragma once
// The temporary files and folders outputs are written into before they are renamed into
// place. Each carries its writer's process id in its name, so that a later write can tell
// the leftovers of a killed writer from the work of a live one; and each is removed when
// SIGINT or SIGTERM ends the program while it is being written.
#include <filesystem>
#include <string>

namespace temporaryfiles {

// The temporary file for `target`: "NAME.tmp-PID" beside it.
std::filesystem::path temporaryFileFor(const std::filesystem::path& target);
// The prefix of the temporary folders for the folder `target`: ".NAME.partial-PID-" beside it.
std::filesystem::path temporaryFolderPrefixFor(const std::filesystem::path& target);

// Removes the temporary files and folders of `target` whose writer is no longer running.
void removeStaleLeftovers(const std::filesystem::path& target);

// While it lives, the path is removed if SIGINT or SIGTERM arrives; then the signal ends
// the program as it would have. A folder is removed with everything in it.
class RemovedOnSignal {
public:
    enum class Kind { File, Folder };
    RemovedOnSignal(const std::filesystem::path& path, Kind kind);
    ~RemovedOnSignal();
    RemovedOnSignal(const RemovedOnSignal&) = delete;
    RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

private:
    int slot_;
};

}  // namespace temporaryfiles
