#pragma once
// The files of a show project, wherever they are kept: a folder on disk, or bytes held in
// memory (the built-in show, tests). Names are relative to the project, with "/" between
// folders.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace authoring {

// Whether the files a project names may lie outside its folder. A project is often someone
// else's: by default every path in show.toml must lead, after following symlinks, to a file
// inside the folder, or a project could put any file the user can read into its show.
enum class OutsidePaths { Refuse, Allow };

class ProjectFiles {
public:
    virtual ~ProjectFiles() = default;
    // The check every path that show.toml gives goes through: `value`, the path the key
    // `key` (as "picture.file") names, if it lies inside the project; otherwise an
    // InputError naming show.toml, the key and the path.
    virtual std::string resolveProjectPath(const std::string& key, const std::string& value) const = 0;
    // The file a key names: resolveProjectPath, then read.
    std::vector<uint8_t> readProjectPath(const std::string& key, const std::string& value) const {
        return read(resolveProjectPath(key, value));
    }
    // The whole file; throws InputError naming the file when it cannot be read, or when it
    // lies outside the project.
    virtual std::vector<uint8_t> read(const std::string& name) const = 0;
    // How messages name the file: the path a user can open.
    virtual std::string displayName(const std::string& name) const = 0;
};

class FolderFiles : public ProjectFiles {
public:
    explicit FolderFiles(std::filesystem::path folder, OutsidePaths outside = OutsidePaths::Refuse)
        : folder_(std::move(folder)), outside_(outside) {}
    std::string resolveProjectPath(const std::string& key, const std::string& value) const override;
    std::vector<uint8_t> read(const std::string& name) const override;
    std::string displayName(const std::string& name) const override;
    // Every file read so far, as paths on disk: what a build's output must not replace.
    const std::vector<std::filesystem::path>& filesRead() const { return filesRead_; }

private:
    std::filesystem::path folder_;
    OutsidePaths outside_;
    mutable std::vector<std::filesystem::path> filesRead_;
};

class MemoryFiles : public ProjectFiles {
public:
    explicit MemoryFiles(std::string label = {}) : label_(std::move(label)) {}
    std::map<std::string, std::vector<uint8_t>> files;

    void put(const std::string& name, const std::string& text);
    // Names are the map's keys; an absolute name or one with ".." lies outside, as on disk.
    std::string resolveProjectPath(const std::string& key, const std::string& value) const override;
    std::vector<uint8_t> read(const std::string& name) const override;
    std::string displayName(const std::string& name) const override;

private:
    std::string label_;
};

// Writes every file under `folder`, which must be new or an empty folder: the whole project
// appears at once, or on a failure nothing does. Folders above it are created as needed.
void writeProjectFiles(const std::filesystem::path& folder, const MemoryFiles& files);

constexpr const char* projectFileName = "show.toml";

}  // namespace authoring
