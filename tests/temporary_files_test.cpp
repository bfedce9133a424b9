// The temporary files of outputs are removed when the program is interrupted or killed
// while writing them, and left alone once the write is over.
#include "common/temporary_files.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "common/atomic_file.h"

namespace {

namespace fs = std::filesystem;
using temporaryfiles::RemovedOnSignal;

TEST(TemporaryFiles, RemovedWhenASignalEndsTheWriterAndKeptAfterwards) {
    const fs::path folder = fs::temp_directory_path() / ("retrace-temporary-" + std::to_string(::getpid()));
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        fs::remove_all(folder);
        fs::create_directories(folder / "partial" / "sub");
        writeFileAtomically(folder / "partial" / "sub" / "picture.png", std::string_view("png"));
        writeFileAtomically(folder / "partial" / "show.toml", std::string_view("toml"));
        writeFileAtomically(folder / "out.exe.tmp-1", std::string_view("exe"));
        writeFileAtomically(folder / "finished", std::string_view("done"));
        const pid_t child = ::fork();
        if (child == 0) {
            { const RemovedOnSignal finished(folder / "finished", RemovedOnSignal::Kind::File); }
            const RemovedOnSignal file(folder / "out.exe.tmp-1", RemovedOnSignal::Kind::File);
            const RemovedOnSignal project(folder / "partial", RemovedOnSignal::Kind::Folder);
            ::raise(signal);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "the signal ends the program as before";
        EXPECT_FALSE(fs::exists(folder / "out.exe.tmp-1"));
        EXPECT_FALSE(fs::exists(folder / "partial"));
        EXPECT_TRUE(fs::exists(folder / "finished")) << "a path no longer registered stays";
    }
    fs::remove_all(folder);
}

}  // namespace
