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

}  // namespace

void writeFileAtomically(const std::filesystem::path& target, const std::function<void(std::FILE*)>& write) {
    if (target.empty()) throw InputError("the output path is empty: name a file");
    const std::filesystem::path destination = followSymlinks(target);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(destination, error);
    if (std::filesystem::is_directory(status)) throw InputError(target, "is a folder; name a file to write");
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return writeDirectly(target, destination, write);

    temporaryfiles::removeStaleLeftovers(destination);
    const std::filesystem::path temporary = temporaryfiles::temporaryFileFor(destination);
    const temporaryfiles::RemovedOnSignal removedOnSignal(temporary, temporaryfiles::RemovedOnSignal::Kind::File);
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) throw InputError(target, "cannot write: " + systemFault(errno));
    int fault = 0;
    try {
        fault = writeAndClose(file, write);
    } catch (...) {
        std::filesystem::remove(temporary, error);
        throw;
    }
    if (!fault) {
        std::filesystem::rename(temporary, destination, error);
        if (!error) return;
        fault = error.value();
    }
    std::filesystem::remove(temporary, error);
    throw InputError(target, "cannot write: " + systemFault(fault));
}

void writeFileAtomically(const std::filesystem::path& target, std::span<const uint8_t> bytes) {
    writeFileAtomically(target, [&](std::FILE* file) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    });
}

void writeFileAtomically(const std::filesystem::path& target, std::string_view text) {
    writeFileAtomically(target, [&](std::FILE* file) {
        if (!text.empty()) std::fwrite(text.data(), 1, text.size(), file);
    });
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
