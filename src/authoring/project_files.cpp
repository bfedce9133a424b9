#include "authoring/project_files.h"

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
    for (const auto& [name, bytes] : files.files) {
        const std::filesystem::path file = folder / name;
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        if (error) throw InputError(file.parent_path(), "cannot create the folder: " + error.message());
        writeFileAtomically(file, bytes);
    }
}

}  // namespace authoring
