#pragma once
// The temporary files and folders outputs are written into before they are renamed into
// place. Each carries its writer's process id in its name, so that a later write can tell
// the leftovers of a killed writer from the work of a live one; and each is removed when
// SIGINT, SIGTERM or SIGHUP ends the program while it is being written.
#include <filesystem>
#include <string>

namespace temporaryfiles {

// The temporary file for `target`: "NAME.tmp-PID" beside it.
std::filesystem::path temporaryFileFor(const std::filesystem::path& target);
// The prefix of the temporary folders for the folder `target`: ".NAME.partial-PID-" beside it.
std::filesystem::path temporaryFolderPrefixFor(const std::filesystem::path& target);

// Removes the temporary files and folders of `target` whose writer is no longer running.
void removeStaleLeftovers(const std::filesystem::path& target);
// Removes every temporary file in the open folder `folder` whose writer is no longer
// running: once, when a writer of many files opens the folder.
void removeStaleLeftoversIn(int folder);

// Registers a path before it is created, so that a signal arriving at any moment finds it:
// the handler waits for a creation under way on another thread to finish, and a writer
// that registers once the handler has begun never creates its file. While the object
// lives, the path is removed if the signal arrives; then the signal ends the program as it
// would have. A folder is removed with everything in it.
class RemovedOnSignal {
public:
    enum class Kind { File, Folder };
    RemovedOnSignal(const std::filesystem::path& path, Kind kind);
    // `name` inside the open folder `folder`, which stays open while the object lives.
    RemovedOnSignal(int folder, const std::string& name, Kind kind);
    ~RemovedOnSignal();
    RemovedOnSignal(const RemovedOnSignal&) = delete;
    RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

    // The creation is over, made or failed: the handler need no longer wait for it.
    void created();

private:
    void registerPath(int folder, const std::string& name, Kind kind);

    int slot_ = -1;
};

}  // namespace temporaryfiles
