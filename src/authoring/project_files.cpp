#include "authoring/project_files.h"

#include <stdlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/atomic_file.h"
#include "common/input_error.h"

namespace authoring {

std::vector<uint8_t> FolderFiles::read(const std::string& name) const {
    const std::filesystem::path file = folder_ / name;
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) throw InputError(file, "no such file");
    return readWholeFile(file);
}

std::string FolderFiles::displayName(const std::string& name) const {
    return (folder_ / name).string();
}

void MemoryFiles::put(const std::string& name, const std::string& text) {
    files[name] = std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> MemoryFiles::read(const std::string& name) const {
    const auto found = files.find(name);
    if (found == files.end()) throw InputError(displayName(name), "no such file");
    return found->second;
}

std::string MemoryFiles::displayName(const std::string& name) const {
    return label_.empty() ? name : label_ + "/" + name;
}

void writeProjectFiles(const std::filesystem::path& folder, const MemoryFiles& files) {
    const std::filesystem::path target = folder.has_filename() ? folder : folder.parent_path();
    std::error_code error;
    if (std::filesystem::exists(target, error) &&
        !(std::filesystem::is_directory(target, error) && std::filesystem::is_empty(target, error)))
        throw InputError(target, "already exists and is not an empty folder; name a new folder");
    const std::filesystem::path parent = target.parent_path().empty() ? "." : target.parent_path();
    std::filesystem::create_directories(parent, error);
    if (error) throw InputError(parent, "cannot create the folder: " + error.message());
    // The project is written into a hidden folder beside the target and renamed into place
    // once every file is there, so a failure leaves no half project behind.
    std::string pattern = (parent / ("." + target.filename().string() + ".partial-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw InputError(parent, std::string("cannot create a folder: ") + std::strerror(errno));
    const std::filesystem::path temporary = pattern;
    try {
        for (const auto& [name, bytes] : files.files) {
            const std::filesystem::path file = temporary / name;
            std::filesystem::create_directories(file.parent_path(), error);
            if (error) throw InputError((target / name).parent_path(), "cannot create the folder: " + error.message());
            std::FILE* out = std::fopen(file.c_str(), "wb");
            if (!out) throw InputError(target / name, std::string("cannot write: ") + std::strerror(errno));
            const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), out);
            if (std::fclose(out) != 0 || written != bytes.size())
                throw InputError(target / name, std::string("cannot write: ") + std::strerror(errno));
        }
        // Takes the place of an empty folder, or of none.
        std::filesystem::rename(temporary, target, error);
        if (error) throw InputError(target, "cannot write the project: " + error.message());
    } catch (...) {
        std::filesystem::remove_all(temporary, error);
        throw;
    }
}

}  // namespace authoring
