#include "authoring/project_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>

#include "common/atomic_file.h"
#include "common/input_error.h"
#include "common/temporary_files.h"

namespace authoring {

namespace {

// How a path outside the project is refused: show.toml, the key, the path, and where a
// symlink led it.
[[noreturn]] void refuseOutside(const std::string& projectFile, const std::string& key, const std::string& value,
                                const std::filesystem::path& leadsTo) {
    const std::string where = leadsTo.empty() || leadsTo == value ? "" : " (it leads to " + leadsTo.string() + ")";
    throw InputError(projectFile, (key.empty() ? std::string() : key + ": ") + "\"" + value + "\"" + where +
                                      " lies outside the project folder; copy the file into the folder, or build "
                                      "with --allow-outside if the project is your own");
}

// Without looking at the disk: an absolute path, or one whose ".." climbs above the start.
bool climbsOut(const std::filesystem::path& name) {
    if (name.has_root_path()) return true;
    int depth = 0;
    for (const std::filesystem::path& part : name) {
        if (part == "..")
            --depth;
        else if (part != "." && !part.empty())
            ++depth;
        if (depth < 0) return true;
    }
    return false;
}

}  // namespace

std::string FolderFiles::resolveProjectPath(const std::string& key, const std::string& value) const {
    if (outside_ == OutsidePaths::Allow) return value;
    std::error_code error;
    const std::filesystem::path project = std::filesystem::weakly_canonical(folder_, error);
    // The file as the system opens it: every symlink on the way followed.
    const std::filesystem::path file = std::filesystem::weakly_canonical(folder_ / value, error);
    if (error || project.empty()) refuseOutside(displayName(projectFileName), key, value, {});
    const auto [end, unused] = std::mismatch(project.begin(), project.end(), file.begin(), file.end());
    if (end != project.end())
        refuseOutside(displayName(projectFileName), key, value, climbsOut(value) ? std::filesystem::path() : file);
    return value;
}

std::vector<uint8_t> FolderFiles::read(const std::string& name) const {
    if (name != projectFileName) resolveProjectPath({}, name);
    const std::filesystem::path file = folder_ / name;
    std::error_code error;
    if (!std::filesystem::exists(file, error)) throw InputError(file, "no such file");
    filesRead_.push_back(file);
    return readWholeFile(file);
}

std::string FolderFiles::displayName(const std::string& name) const {
    return (folder_ / name).string();
}

void MemoryFiles::put(const std::string& name, const std::string& text) {
    files[name] = std::vector<uint8_t>(text.begin(), text.end());
}

std::string MemoryFiles::resolveProjectPath(const std::string& key, const std::string& value) const {
    if (climbsOut(value)) refuseOutside(displayName(projectFileName), key, value, {});
    return value;
}

std::vector<uint8_t> MemoryFiles::read(const std::string& name) const {
    const auto found = files.find(name);
    if (found == files.end()) throw InputError(displayName(name), "no such file");
    return found->second;
}

std::string MemoryFiles::displayName(const std::string& name) const {
    return label_.empty() ? name : label_ + "/" + name;
}

namespace {

// A new folder that only its owner can enter, named after `target` and this process, so
// that a later write can tell it from a live writer's. It is registered for removal on a
// signal before it is made, so no moment leaves it behind.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::filesystem::path& target) {
        const std::string prefix = temporaryfiles::temporaryFolderPrefixFor(target).string();
        std::random_device random;
        constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = prefix;
            for (int i = 0; i < 6; ++i) name += letters[random() % (sizeof letters - 1)];
            path_ = name;
            registered_.emplace(path_, temporaryfiles::RemovedOnSignal::Kind::Folder);
            const int made = ::mkdir(path_.c_str(), 0700);
            const int fault = errno;
            registered_->created();
            if (made == 0) return;
            registered_.reset();
            if (fault != EEXIST)
                throw InputError(target.parent_path(), std::string("cannot create a folder: ") + std::strerror(fault));
        }
        throw InputError(target.parent_path(), "cannot create a folder: every name tried is taken");
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::optional<temporaryfiles::RemovedOnSignal> registered_;
};

}  // namespace

void writeProjectFiles(const std::filesystem::path& folder, const MemoryFiles& files) {
    if (folder.empty()) throw InputError("the output path is empty: name a folder");
    const std::filesystem::path target = folder.has_filename() ? folder : folder.parent_path();
    std::error_code error;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, error)))
        throw InputError(target, "is a symlink; name a new folder itself, not a link to one");
    if (std::filesystem::exists(target, error) &&
        !(std::filesystem::is_directory(target, error) && std::filesystem::is_empty(target, error)))
        throw InputError(target, "already exists and is not an empty folder; name a new folder");
    const std::filesystem::path parent = target.parent_path().empty() ? "." : target.parent_path();
    std::filesystem::create_directories(parent, error);
    if (error) throw InputError(parent, "cannot create the folder: " + error.message());
    // The project is written into a hidden folder beside the target and renamed into place
    // once every file is there, so a failure leaves no half project behind.
    temporaryfiles::removeStaleLeftovers(parent / target.filename());
    const TemporaryFolder folderBeside(parent / target.filename());
    const std::filesystem::path& temporary = folderBeside.path();
    try {
        for (const auto& [name, bytes] : files.files) {
            const std::filesystem::path file = temporary / name;
            std::filesystem::create_directories(file.parent_path(), error);
            if (error) throw InputError((target / name).parent_path(), "cannot create the folder: " + error.message());
            std::FILE* out = std::fopen(file.c_str(), "wb");
            if (!out) throw InputError(target / name, std::string("cannot write: ") + std::strerror(errno));
            const size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), out);
            if (std::fclose(out) != 0 || written != bytes.size())
                throw InputError(target / name, std::string("cannot write: ") + std::strerror(errno));
        }
        // The folder was made for its owner alone; the project is for whoever the
        // umask lets read it, as a folder made with mkdir would be.
        const mode_t umask = ::umask(0);
        ::umask(umask);
        if (::chmod(temporary.c_str(), 0777 & ~umask) != 0)
            throw InputError(target, std::string("cannot write the project: ") + std::strerror(errno));
        // Takes the place of an empty folder, or of none.
        std::filesystem::rename(temporary, target, error);
        if (error) throw InputError(target, "cannot write the project: " + error.message());
    } catch (...) {
        std::filesystem::remove_all(temporary, error);
        throw;
    }
}

}  // namespace authoring
