#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/input_error.h"
#include "common/temporary_files.h"

namespace {

std::string systemFault(int error) {
    return std::strerror(error);
}

// The file a chain of symlinks ends at, existing or not.
std::filesystem::path followSymlinks(const std::filesystem::path& target) {
    std::filesystem::path file = target;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(file, error))) return file;
        const std::filesystem::path link = std::filesystem::read_symlink(file, error);
        if (error) throw InputError(target, "cannot follow the symlink: " + error.message());
        file = link.is_absolute() ? link : file.parent_path() / link;
    }
    throw InputError(target, "cannot write: " + systemFault(ELOOP));
}

// Writes the content and closes the file; returns the errno of the first fault, or 0.
int writeAndClose(std::FILE* file, const std::function<void(std::FILE*)>& write) {
    errno = 0;
    try {
        write(file);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    // The errno of the write that failed, kept before anything else can change it.
    int fault = std::ferror(file) ? (errno ? errno : EIO) : 0;
    if (!fault && std::fflush(file) != 0) fault = errno ? errno : EIO;
    if (std::fclose(file) != 0 && !fault) fault = errno ? errno : EIO;
    return fault;
}

// A device or FIFO is written as it is: it cannot be replaced, and what it is for is
// taking bytes as they come.
void writeDirectly(const std::filesystem::path& target, const std::filesystem::path& device,
                   const std::function<void(std::FILE*)>& write) {
    std::FILE* file = std::fopen(device.c_str(), "wb");
    if (!file) throw InputError(target, "cannot write: " + systemFault(errno));
    if (const int fault = writeAndClose(file, write)) throw InputError(target, "cannot write: " + systemFault(fault));
}

std::function<void(std::FILE*)> bytesWriter(const void* data, size_t size) {
    return [data, size](std::FILE* file) {
        if (size != 0) std::fwrite(data, 1, size, file);
    };
}

struct Descriptor {
    int value;
    ~Descriptor() {
        if (value >= 0) ::close(value);
    }
};

// Writes `name` in the open folder whole: into "NAME.tmp-PID", created anew (a link of that
// name is removed, never followed), then renamed over `name` within the folder, which
// replaces whatever stands there without following it.
void replaceInFolder(int folder, const std::string& name, const std::filesystem::path& shownAs,
                     const std::function<void(std::FILE*)>& write) {
    const std::string temporary = temporaryfiles::temporaryFileFor(name).string();
    temporaryfiles::RemovedOnSignal removedOnSignal(folder, temporary, temporaryfiles::RemovedOnSignal::Kind::File);
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int descriptor = ::openat(folder, temporary.c_str(), flags, 0666);
    // This process's own leftover (in a container every run may have the same id), or a
    // link someone put there.
    if (descriptor < 0 && errno == EEXIST && ::unlinkat(folder, temporary.c_str(), 0) == 0)
        descriptor = ::openat(folder, temporary.c_str(), flags, 0666);
    const int openFault = errno;
    removedOnSignal.created();
    if (descriptor < 0) throw InputError(shownAs, "cannot write: " + systemFault(openFault));
    std::FILE* file = ::fdopen(descriptor, "wb");
    if (!file) {
        const int fault = errno;
        ::close(descriptor);
        ::unlinkat(folder, temporary.c_str(), 0);
        throw InputError(shownAs, "cannot write: " + systemFault(fault));
    }
    int fault = 0;
    try {
        fault = writeAndClose(file, write);
    } catch (...) {
        ::unlinkat(folder, temporary.c_str(), 0);
        throw;
    }
    if (!fault) {
        if (::renameat(folder, temporary.c_str(), folder, name.c_str()) == 0) return;
        fault = errno;
    }
    ::unlinkat(folder, temporary.c_str(), 0);
    throw InputError(shownAs, "cannot write: " + systemFault(fault));
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& target, const std::function<void(std::FILE*)>& write) {
    if (target.empty()) throw InputError("the output path is empty: name a file");
    const std::filesystem::path destination = followSymlinks(target);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(destination, error);
    if (std::filesystem::is_directory(status) || !destination.has_filename())
        throw InputError(target, "is a folder; name a file to write");
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return writeDirectly(target, destination, write);

    const std::filesystem::path parent = destination.parent_path().empty() ? "." : destination.parent_path();
    const Descriptor folder{::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (folder.value < 0) throw InputError(target, "cannot write: " + systemFault(errno));
    temporaryfiles::removeStaleLeftovers(destination);
    replaceInFolder(folder.value, destination.filename().string(), target, write);
}

void writeFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes) {
    writeFileAtomically(target, bytesWriter(bytes.data(), bytes.size()));
}

void writeFileAtomically(const std::filesystem::path& target, std::string_view text) {
    writeFileAtomically(target, bytesWriter(text.data(), text.size()));
}

OutputFolder::OutputFolder(std::filesystem::path folder) : path_(std::move(folder)) {
    if (path_.empty()) throw InputError("the output path is empty: name a folder");
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path_, error))) {
        std::filesystem::create_directories(path_, error);
        if (error) throw InputError(path_, "cannot create the output folder: " + error.message());
    }
    descriptor_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor_ < 0) {
        const int fault = errno;
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(path_, error)))
            throw InputError(path_, "is a symlink; name the output folder itself, not a link to it");
        if (fault == ENOTDIR) throw InputError(path_, "is not a folder; name a folder for the output");
        throw InputError(path_, "cannot open the output folder: " + systemFault(fault));
    }
    temporaryfiles::removeStaleLeftoversIn(descriptor_);
}

OutputFolder::~OutputFolder() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

void OutputFolder::write(const std::string& name, const std::function<void(std::FILE*)>& write) const {
    const std::filesystem::path shownAs = path_ / name;
    struct stat status {};
    if (::fstatat(descriptor_, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(status.st_mode))
            throw InputError(shownAs, "is a symlink that retrace did not make; it is not followed: remove it");
        if (S_ISDIR(status.st_mode)) throw InputError(shownAs, "is a folder; retrace writes a file of this name");
        if (!S_ISREG(status.st_mode))
            throw InputError(shownAs, "is not a regular file (a device, FIFO or socket); remove it");
    }
    replaceInFolder(descriptor_, name, shownAs, write);
}

void OutputFolder::write(const std::string& name, std::string_view text) const {
    write(name, bytesWriter(text.data(), text.size()));
}

void OutputFolder::remove(const std::string& name) const {
    ::unlinkat(descriptor_, name.c_str(), 0);
}

std::vector<uint8_t> readWholeFile(const std::filesystem::path& file, const FileLimit& limit) {
    // Not blocking: a FIFO opens at once, to be refused below, rather than wait for a writer.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) throw InputError(file, "cannot open: " + systemFault(errno));
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) throw InputError(file, "cannot read: " + systemFault(errno));
    if (S_ISDIR(status.st_mode)) throw InputError(file, "is a directory, not a file");
    if (!S_ISREG(status.st_mode))
        throw InputError(file, "is not a regular file (a device, FIFO or socket); name a file to read");
    const std::string tooLarge =
        std::string("is larger than ") + limit.kind + " can be (" + std::to_string(limit.maxBytes >> 20) + " MB)";
    if (static_cast<uint64_t>(status.st_size) > limit.maxBytes) throw InputError(file, tooLarge);
    std::vector<uint8_t> bytes(static_cast<size_t>(status.st_size));
    size_t filled = 0;
    for (;;) {
        // One byte more than the limit allows shows a file that grew while it was read.
        if (filled == bytes.size()) bytes.resize(std::min<uint64_t>(bytes.size() + 65536, limit.maxBytes + 1));
        if (filled == bytes.size()) throw InputError(file, tooLarge);
        const ssize_t got = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw InputError(file, "cannot read: " + systemFault(errno));
        if (got == 0) break;
        filled += static_cast<size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}
