// Outputs under faults a user cannot see coming: a disk that fills while a command
// writes, a signal that ends it while files are being written on several threads.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "child_process.h"
#include "retrace_command.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file system of a few kilobytes, where the tests run as root and may mount one.
class SmallDisk {
public:
    SmallDisk(fs::path at, unsigned kilobytes) : at_(std::move(at)) {
        fs::create_directories(at_);
        const std::string size = "size=" + std::to_string(kilobytes) + "k";
        mounted_ = ::geteuid() == 0 && ::mount("tmpfs", at_.c_str(), "tmpfs", 0, size.c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }

private:
    fs::path at_;
    bool mounted_ = false;
};

class OutputFaults : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("retrace-faults-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

// The temporary files a writer leaves: "NAME.tmp-PID".
std::vector<std::string> leftoversIn(const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (entry.path().filename().string().find(".tmp-") != std::string::npos)
            found.push_back(entry.path().filename().string());
    return found;
}

TEST_F(OutputFaults, EveryWriterStopsAtAFullDiskAndNamesTheCause) {
    struct Case {
        const char* name;
        std::string arguments;  // the output inside the small disk is added at the end
        const char* output;
    };
    const Case cases[] = {
        {"PNG files", "render --frames 400", "frames"},
        {"GIF", "export --to 4s --size 320x240", "show.gif"},
        {"MP4", "export --to 4s --size 320x240 --lossless", "show.mp4"},
        {"FFV1 in Matroska", "export --to 4s --size 320x240", "show.mkv"},
        {"WebP", "export --to 4s --size 320x240", "show.webp"},
        {"VP9 in WebM", "export --to 4s --size 320x240", "show.webm"},
        {"show file", "build " RETRACE_SOURCE_DIR "/examples/harbour", "show.exe"},
        {"show page", "export", "show.html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path disk = folder_ / "disk";
        const SmallDisk small(disk, 48);
        if (!small.mounted()) GTEST_SKIP() << "a small file system needs root and a tmpfs mount";
        const Result result = runRetrace(c.arguments + " -o " + (disk / c.output).string());
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_NE(result.output.find((disk / c.output).string()), std::string::npos) << result.output;
        EXPECT_NE(result.output.find(": cannot write"), std::string::npos) << result.output;
        EXPECT_NE(result.output.find("No space left on device"), std::string::npos) << result.output;
        EXPECT_TRUE(leftoversIn(disk).empty());
        if (std::string(c.output) != "frames") EXPECT_FALSE(fs::exists(disk / c.output));
    }
}

// The writer threads go on creating files while the handler removes the temporary ones:
// each file must be known to the handler before it exists, at any moment of the run.
TEST_F(OutputFaults, ASignalDuringRenderLeavesNoTemporaryFile) {
    constexpr int trials = 24;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE(trial);
        const fs::path out = folder_ / ("out-" + std::to_string(trial));
        const pid_t render = ::fork();
        if (render == 0) {
            // A signal the test runner ignores would be ignored by render too.
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGTERM, SIG_DFL);
            ::freopen("/dev/null", "w", stderr);
            ::execl(RETRACE_BINARY, RETRACE_BINARY, "render", "--frames", "100000", "--raw", "-o", out.c_str(),
                    nullptr);
            ::_exit(127);
        }
        // A few frames in, at a different moment each time.
        const size_t framesBefore = 1 + static_cast<size_t>(trial % 6) * 7;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        for (;;) {
            std::error_code error;
            size_t files = 0;
            for (auto it = fs::directory_iterator(out, error); !error && it != fs::directory_iterator(); ++it) ++files;
            if (files >= framesBefore || std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::yield();
        }
        const int signal = trial % 2 ? SIGINT : SIGTERM;
        ::kill(render, signal);
        const std::optional<int> status = child_process::waitFor(render, 20s);
        if (!status) child_process::finish(render);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, 128 + signal) << "the signal ends the program as before";
        EXPECT_EQ(leftoversIn(out), std::vector<std::string>{});
    }
}

}  // namespace
