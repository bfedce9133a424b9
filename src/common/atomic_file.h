#pragma once
// Files are written whole or not at all: into a temporary file beside the target, which
// is renamed into place once it is complete. A file the user names may be a symlink, and
// is written at its target; a device or FIFO, which cannot be replaced, is written
// directly. The files a command names for itself inside an output folder are written
// through OutputFolder, which follows no symlink: in a shared folder anyone may have put
// one there.
//
// Files are read whole, and only regular files of a size the caller allows.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

void writeFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes);
void writeFileAtomically(const std::filesystem::path& target, std::string_view text);
// For writers that need a FILE*: the callback writes the whole content to the temporary file.
void writeFileAtomically(const std::filesystem::path& target, const std::function<void(std::FILE*)>& write);

// A folder that a command writes many files of its own naming into. It is opened once and
// every file is written relative to it: a symlink at the folder's own name or at any file's
// name is refused, never followed, and each temporary file is created anew with its name
// (never opened through a link) and renamed within the folder.
class OutputFolder {
public:
    // Creates the folder and those above it as needed; refuses a symlink or anything else
    // but a folder at `folder`. Removes the temporary files killed writers left in it.
    explicit OutputFolder(std::filesystem::path folder);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // `name` (no folders in it) written whole, replacing a regular file of that name; a
    // symlink, folder, device or FIFO there is an error naming it.
    void write(const std::string& name, const std::function<void(std::FILE*)>& write) const;
    void write(const std::string& name, std::string_view text) const;
    // Removes a file written earlier; nothing when there is none.
    void remove(const std::string& name) const;

private:
    std::filesystem::path path_;
    int descriptor_ = -1;
};

// The largest file of a kind retrace reads, and how messages name the kind.
struct FileLimit {
    uint64_t maxBytes;
    const char* kind;
};
// A show file is a DOS program of at most 640 KB of conventional memory.
constexpr FileLimit showFileLimit{1 << 20, "a show file"};
// Pictures of 320 x 200 and their sheets, text files: a few MB at the very most.
constexpr FileLimit projectFileLimit{16 << 20, "a file of a show project"};

// Throws InputError naming the file when it cannot be read, is not a regular file or is
// larger than the limit.
std::vector<uint8_t> readWholeFile(const std::filesystem::path& file, const FileLimit& limit = projectFileLimit);
