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

class ProjectFiles {
public:
    virtual ~ProjectFiles() = default;
    // The whole file; throws InputError naming the file when it cannot be read.
    virtual std::vector<uint8_t> read(const std::string& name) const = 0;
    // How messages name the file: the path a user can open.
    virtual std::string displayName(const std::string& name) const = 0;
};

class FolderFiles : public ProjectFiles {
public:
    explicit FolderFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::vector<uint8_t> read(const std::string& name) const override;
    std::string displayName(const std::string& name) const override;
    // Every file read so far, as paths on disk: what a build's output must not replace.
    const std::vector<std::filesystem::path>& filesRead() const { return filesRead_; }

private:
    std::filesystem::path folder_;
    mutable std::vector<std::filesystem::path> filesRead_;
};

class MemoryFiles : public ProjectFiles {
public:
    explicit MemoryFiles(std::string label = {}) : label_(std::move(label)) {}
    std::map<std::string, std::vector<uint8_t>> files;

    void put(const std::string& name, const std::string& text);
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
