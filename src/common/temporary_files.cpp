#include "common/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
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
    if (rest.substr(0, digits).size() > 18) return -1;
    return std::stol(rest.substr(0, digits));
}

// The registry the signal handler reads. A slot is free, being filled, registered while its
// path is being created, or armed; the handler touches registered and armed slots only, and
// only with calls that are safe in a handler. Each is std::atomic and sequentially
// consistent: a writer stores Creating before it reads `stopping`, the handler stores
// `stopping` before it reads the slots, so one of them always sees the other.
enum SlotState : int { Free, Filling, Creating, Armed };
struct Slot {
    std::atomic<int> state{Free};
    std::atomic<long> owner{0};  // the thread creating the path
    int folder = AT_FDCWD;
    bool isFolder = false;
    char path[PATH_MAX] = {};
};
// Enough for the writer threads of one command and its main thread; a writer that finds
// none free waits for one.
Slot slots[64];
std::atomic<bool> stopping{false};

long currentThread() {
    return ::syscall(SYS_gettid);
}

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

long millisecondsSince(const timespec& start) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000;
}

// A file another thread is creating is waited for, so that it is not made after the
// handler looked; a thread stopped inside a write (a full pipe, a stalled disk) is given up
// on after a second. The thread the handler interrupted creates nothing more.
void removeRegisteredPaths(int signal) {
    stopping.store(true);
    const long self = currentThread();
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (Slot& slot : slots) {
        int state = slot.state.load();
        while (state == Creating && slot.owner.load() != self && millisecondsSince(start) < 1000) {
            const timespec pause{0, 200'000};
            ::nanosleep(&pause, nullptr);
            state = slot.state.load();
        }
        if (state != Creating && state != Armed) continue;
        if (slot.isFolder) {
            removeTreeAt(slot.folder, slot.path, 0);
        } else {
            ::unlinkat(slot.folder, slot.path, 0);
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
        action.sa_handler = removeRegisteredPaths;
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

void removeStaleLeftoversIn(int folder) {
    const int listed = ::dup(folder);
    if (listed < 0) return;
    DIR* entries = ::fdopendir(listed);
    if (!entries) {
        ::close(listed);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string name = entry->d_name;
        const size_t mark = name.rfind(fileMark);
        if (mark == std::string::npos || mark == 0) continue;
        const long writer = writerOf(name, name.substr(0, mark) + fileMark);
        // Only regular files: a folder or a link of that name is no temporary file of ours.
        struct stat status {};
        if (writer > 0 && !otherProcessRuns(writer) &&
            ::fstatat(folder, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(entries);
}

RemovedOnSignal::RemovedOnSignal(const std::filesystem::path& path, Kind kind) {
    registerPath(AT_FDCWD, std::filesystem::absolute(path).string(), kind);
}

RemovedOnSignal::RemovedOnSignal(int folder, const std::string& name, Kind kind) {
    registerPath(folder, name, kind);
}

void RemovedOnSignal::registerPath(int folder, const std::string& name, Kind kind) {
    static std::once_flag installed;
    std::call_once(installed, installHandlers);
    if (name.size() >= PATH_MAX) return;
    for (int i = 0;; i = (i + 1) % static_cast<int>(std::size(slots))) {
        int free = Free;
        if (!slots[i].state.compare_exchange_strong(free, Filling)) {
            if (i + 1 == static_cast<int>(std::size(slots))) ::sched_yield();
            continue;
        }
        slots[i].folder = folder;
        slots[i].isFolder = kind == Kind::Folder;
        std::memcpy(slots[i].path, name.c_str(), name.size() + 1);
        slots[i].owner.store(currentThread());
        slots[i].state.store(Creating);
        slot_ = i;
        break;
    }
    // The handler has begun and may have passed this slot: the program is ending, and this
    // thread must create nothing it would leave behind.
    if (stopping.load()) {
        slots[slot_].state.store(Free);
        for (;;) ::pause();
    }
}

void RemovedOnSignal::created() {
    if (slot_ >= 0) slots[slot_].state.store(Armed);
}

RemovedOnSignal::~RemovedOnSignal() {
    if (slot_ >= 0) slots[slot_].state.store(Free);
}

}  // namespace temporaryfiles
