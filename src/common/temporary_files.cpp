#include "common/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace temporaryfiles {

namespace {

constexpr const char* fileMark = ".tmp-";
constexpr const char* folderMark = ".partial-";

// Whether another process with this id runs (perhaps as someone else). Leftovers with this
// process's own id are a killed writer's too: this process writes each target once at a
// time, and in a container every run may have the same id.
bool otherProcessRuns(long pid) {
    if (pid == ::getpid()) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The writer's id in a leftover's name: the digits after `prefix`, up to `end` or a '-'.
long writerOf(const std::string& name, const std::string& prefix) {
    if (!name.starts_with(prefix)) return -1;
    const std::string rest = name.substr(prefix.size());
    const size_t digits = rest.find_first_not_of("0123456789");
    if (digits == 0 || rest.empty() || (digits != std::string::npos && rest[digits] != '-')) return -1;
    return std::stol(rest.substr(0, digits));
}

// The registry the signal handler reads. A slot is free (0), being filled (1) or armed (2);
// the handler touches armed slots only, and only with calls that are safe in a handler.
struct Slot {
    std::atomic<int> state{0};
    bool folder = false;
    char path[PATH_MAX] = {};
};
Slot slots[16];

// Removes a folder's contents, then the folder, with system calls only: getdents64 in place
// of readdir, which may allocate.
void removeTreeAt(int parent, const char* name, int depth) {
    if (::unlinkat(parent, name, 0) == 0 || depth > 16) return;
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return;
    alignas(8) char buffer[4096];
    for (;;) {
        const long bytes = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer);
        if (bytes <= 0) break;
        for (long at = 0; at < bytes;) {
            struct Entry {
                uint64_t inode;
                int64_t offset;
                unsigned short length;
                unsigned char type;
                char name[1];
            };
            const Entry* entry = reinterpret_cast<const Entry*>(buffer + at);
            at += entry->length;
            if (std::strcmp(entry->name, ".") != 0 && std::strcmp(entry->name, "..") != 0)
                removeTreeAt(folder, entry->name, depth + 1);
        }
    }
    ::close(folder);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

void removeArmedSlots(int signal) {
    for (Slot& slot : slots) {
        if (slot.state.load() != 2) continue;
        if (slot.folder) {
            removeTreeAt(AT_FDCWD, slot.path, 0);
        } else {
            ::unlink(slot.path);
        }
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Only where the signal would end the program: a signal ignored or handled stays so.
void installHandlers() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = removeArmedSlots;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace

std::filesystem::path temporaryFileFor(const std::filesystem::path& target) {
    std::filesystem::path temporary = target;
    temporary += fileMark + std::to_string(::getpid());
    return temporary;
}

std::filesystem::path temporaryFolderPrefixFor(const std::filesystem::path& target) {
    return target.parent_path() / ("." + target.filename().string() + folderMark + std::to_string(::getpid()) + "-");
}

void removeStaleLeftovers(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    const std::string name = target.filename().string();
    const std::string filePrefix = name + fileMark, folderPrefix = "." + name + folderMark;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string leftover = entry.path().filename().string();
        const long writer =
            leftover.starts_with(filePrefix) ? writerOf(leftover, filePrefix) : writerOf(leftover, folderPrefix);
        if (writer > 0 && !otherProcessRuns(writer)) std::filesystem::remove_all(entry.path(), error);
    }
}

RemovedOnSignal::RemovedOnSignal(const std::filesystem::path& path, Kind kind) : slot_(-1) {
    static std::once_flag installed;
    std::call_once(installed, installHandlers);
    const std::string text = std::filesystem::absolute(path).string();
    if (text.size() >= PATH_MAX) return;
    for (int i = 0; i < static_cast<int>(std::size(slots)); ++i) {
        int free = 0;
        if (!slots[i].state.compare_exchange_strong(free, 1)) continue;
        slots[i].folder = kind == Kind::Folder;
        std::memcpy(slots[i].path, text.c_str(), text.size() + 1);
        slots[i].state.store(2);
        slot_ = i;
        return;
    }
}

RemovedOnSignal::~RemovedOnSignal() {
    if (slot_ >= 0) slots[slot_].state.store(0);
}

}  // namespace temporaryfiles
