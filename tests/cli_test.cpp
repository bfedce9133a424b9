// The retrace command as a user runs it: files in, images and messages out, exit codes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/atomic_file.h"
#include "retrace_command.h"
#include "showfile/show_file.h"

namespace {

namespace fs = std::filesystem;

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("retrace-cli-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path writeShow(const showfile::ShowImage& show) {
        const fs::path file = folder_ / "show.exe";
        showfile::writeShowFile(file, show);
        return file;
    }

    fs::path folder_;
};

TEST_F(Cli, RenderWritesOneImagePerRetraceAndTheDosOutput) {
    showfile::ShowImage show = showfile::blankShow();
    std::memcpy(show.data().exitMessage, "Goodbye\r\n$", 10);
    const fs::path file = writeShow(show);
    const Result result =
        runRetrace("render " + file.string() + " --frames 50 --press esc@5 -o " + (folder_ / "out").string());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("Goodbye"), std::string::npos) << result.output;
    EXPECT_TRUE(fs::exists(folder_ / "out" / "frame-000001.png"));
    EXPECT_TRUE(fs::exists(folder_ / "out" / "frame-000005.png"));
    EXPECT_FALSE(fs::exists(folder_ / "out" / "frame-000006.png")) << "the show ended at retrace 5";
    EXPECT_TRUE(fs::exists(folder_ / "out" / "last-screen.png"));
    const std::vector<uint8_t> text = readWholeFile(folder_ / "out" / "text-screen.txt");
    EXPECT_EQ(std::string(text.begin(), text.begin() + 7), "Goodbye");
}

TEST_F(Cli, RawImagesAreVideoMemoryWithTheDacAsPalette) {
    const fs::path file = writeShow(showfile::blankShow());
    const Result result = runRetrace("render " + file.string() + " --frames 3 --raw -o " + (folder_ / "raw").string());
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::vector<uint8_t> png = readWholeFile(folder_ / "raw" / "frame-000003.png");
    ASSERT_GT(png.size(), 26u);
    // IHDR: width 320, height 200, bit depth 8, colour type 3 (palette).
    EXPECT_EQ(png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19], 320);
    EXPECT_EQ(png[20] << 24 | png[21] << 16 | png[22] << 8 | png[23], 200);
    EXPECT_EQ(png[24], 8);
    EXPECT_EQ(png[25], 3);
}

TEST_F(Cli, BadInputAndBadUsageHaveTheirOwnExitCodes) {
    const fs::path notAShow = folder_ / "notes.txt";
    writeFileAtomically(notAShow, std::string_view("hello"));
    const Result bad = runRetrace("render " + notAShow.string() + " -o " + (folder_ / "x").string());
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.output.find("retrace: " + notAShow.string() + ": not a DOS executable"), std::string::npos)
        << bad.output;
    EXPECT_FALSE(fs::exists(folder_ / "x" / "frame-000001.png"));

    const Result missing = runRetrace("info " + (folder_ / "nowhere.exe").string());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.output.find("nowhere.exe: cannot open"), std::string::npos) << missing.output;

    EXPECT_EQ(runRetrace("render").exitCode, 2);
    EXPECT_EQ(runRetrace("frobnicate").exitCode, 2);
    EXPECT_EQ(runRetrace("render --press nonsense@x -o " + (folder_ / "y").string()).exitCode, 1);
}

TEST_F(Cli, InfoPrintsTheConfigurationFields) {
    showfile::ShowImage show = showfile::blankShow();
    show.data().openEffect = 3;
    show.data().closeEffect = 9;
    // A parameter byte equal to Restart is a number: the script ends at the second 0xE7.
    const uint8_t script[] = {'A', 'B', CyclePush, 1, Restart, 3, 'C', 'D', CyclePop, Restart};
    std::memcpy(show.data().scrollScript, script, sizeof script);
    const Result result = runRetrace("info " + writeShow(show).string());
    EXPECT_NE(result.output.find("scrollScript:    10 bytes"), std::string::npos) << result.output;
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.output.find("openEffect:      3  OpenTiles"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("closeEffect:     9  none"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("glyph:           17 x 19"), std::string::npos) << result.output;
}

// The options for trying transitions out: effect codes, slide steps and the BIOS cost of
// the DAC block calls, overridden for one run.
TEST_F(Cli, RenderEffectOverridesAndStepsTakeTheirRetraces) {
    struct Case {
        std::string options;
        std::string retraces;  // the run's length as render reports it
    };
    // A plain show (no pre-effect, a cut opening, no closing) with Esc pressed at retrace
    // 10: during a long opening it ends the show after the first frame.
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
    const fs::path file = writeShow(showfile::blankShow());
    for (const Case& c : cases) {
        const Result result = runRetrace("render " + file.string() + " " + c.options +
                                         " --press esc@10 --frames 1000 --every 1000 -o " + (folder_ / "out").string());
        EXPECT_EQ(result.exitCode, 0) << c.options << "\n" << result.output;
        EXPECT_NE(result.output.find("retrace: " + c.retraces + ","), std::string::npos) << c.options << "\n"
                                                                                         << result.output;
    }
}

TEST_F(Cli, RenderRejectsUnknownEffectsAndSteps) {
    for (const std::string options : {"--open-effect tile", "--close-effect 256", "--pre-effect slide",
                                      "--slide-in-step 65536", "--slide-out-step -1", "--dac-block-cost x"}) {
        const Result result = runRetrace("render " + options + " -o " + (folder_ / "out").string());
        EXPECT_EQ(result.exitCode, 2) << options << "\n" << result.output;
        EXPECT_FALSE(fs::exists(folder_ / "out" / "frame-000001.png")) << options;
    }
    const Result named = runRetrace("render --open-effect tile -o " + (folder_ / "out").string());
    EXPECT_NE(named.output.find("unknown effect 'tile': use cut (1), fade (2), tiles (3), slide (4)"),
              std::string::npos)
        << named.output;
}

}  // namespace
