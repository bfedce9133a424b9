#pragma once
// Files are written whole or not at all: into a temporary file beside the target, which
// is renamed into place once it is complete. A symlink is written through to its target;
// a device or FIFO, which cannot be replaced, is written directly.
//
// Files are read whole, and only regular files of a size the caller allows.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

void writeFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes);
void writeFileAtomically(const std::filesystem::path& target, std::string_view text);
// For writers that need a FILE*: the callback writes the whole content to the temporary file.
void writeFileAtomically(const std::filesystem::path& target, const std::function<void(std::FILE*)>& write);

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
