// retrace render's options for trying transitions out: the show's effect codes, slide
// steps and the BIOS's DAC block cost overridden for one run.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Result {
    int exitCode;
    std::string output;
};

Result render(const std::string& arguments, const fs::path& output) {
    const std::string command =
        std::string(RETRACE_BINARY) + " render " + arguments + " -o " + output.string() + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

class RenderTransitionOptions : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("retrace-transitions-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_F(RenderTransitionOptions, EffectsAndStepsTakeTheirRetraces) {
    struct Case {
        std::string options;
        std::string retraces;  // the run's length as render reports it
    };
    // The built-in show with Esc pressed at retrace 10: during a long opening it ends the
    // show after the first frame; a cut opening takes no retrace.
    const Case cases[] = {
        {"--open-effect tiles --dac-block-cost 0", "161 retraces"},
        {"--open-effect 4 --slide-in-step 400 --dac-block-cost 0", "10 retraces"},
        {"--open-effect 4 --slide-in-step 40 --dac-block-cost 0", "14 retraces"},
        {"--close-effect slide --slide-out-step 200 --dac-block-cost 0", "14 retraces"},
        {"--close-effect TILES --dac-block-cost 0", "170 retraces"},
        // A fade's pace is the BIOS's: one block read and 64 loads.
        {"--close-effect fade --dac-block-cost 0", "10 retraces"},
        {"--close-effect fade", "81 retraces"},
        {"--pre-effect fade --open-effect 9", "72 retraces"},
    };
    for (const Case& c : cases) {
        const Result result = render(c.options + " --press esc@10 --frames 1000 --every 1000", folder_);
        EXPECT_EQ(result.exitCode, 0) << c.options << "\n" << result.output;
        EXPECT_NE(result.output.find("retrace: " + c.retraces + ","), std::string::npos) << c.options << "\n"
                                                                                         << result.output;
    }
}

TEST_F(RenderTransitionOptions, UnknownEffectsAndStepsAreUsageErrors) {
    for (const std::string options : {"--open-effect tile", "--close-effect 256", "--pre-effect slide",
                                      "--slide-in-step 65536", "--slide-out-step -1", "--dac-block-cost x"}) {
        const Result result = render(options, folder_);
        EXPECT_EQ(result.exitCode, 2) << options << "\n" << result.output;
        EXPECT_FALSE(fs::exists(folder_ / "frame-000001.png")) << options;
    }
    const Result named = render("--open-effect tile", folder_);
    EXPECT_NE(named.output.find("unknown effect 'tile': use cut (1), fade (2), tiles (3), slide (4)"),
              std::string::npos)
        << named.output;
}

}  // namespace
