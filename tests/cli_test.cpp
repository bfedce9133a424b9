// The retrace command as a user runs it: files in, images and messages out, exit codes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "authoring/project_files.h"
#include "builtin/builtin_show.h"
#include "common/atomic_file.h"
#include "retrace_command.h"
#include "runner/dos_runner.h"
#include "show/effect_table.h"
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
    // The show ends at retrace 5; up to --frames the images show the screen it left, the
    // cursor on for 8 retraces and off for 8.
    EXPECT_TRUE(fs::exists(folder_ / "out" / "frame-000050.png"));
    EXPECT_FALSE(fs::exists(folder_ / "out" / "frame-000051.png"));
    const auto frame = [&](const char* name) { return readWholeFile(folder_ / "out" / name); };
    EXPECT_NE(frame("frame-000032.png"), frame("frame-000040.png")) << "the cursor blinks";
    EXPECT_EQ(frame("frame-000032.png"), frame("frame-000048.png"));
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

// The program alone, without the modules built beside it: the commands that need none of
// them work, and the others say which part is missing, exit 69 and write nothing.
TEST_F(Cli, AProgramWithoutItsModulesSaysWhatIsMissing) {
    const fs::path program = folder_ / "bin" / "retrace";
    fs::create_directories(program.parent_path());
    fs::copy_file(RETRACE_BINARY, program);
    const auto run = [&](const std::string& arguments) {
        const std::string command = program.string() + " " + arguments + " 2>&1";
        std::FILE* pipe = ::popen(command.c_str(), "r");
        std::string output;
        char buffer[4096];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        const int status = ::pclose(pipe);
        return Result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
    };
    const fs::path show = writeShow(builtin::builtinShow());
    EXPECT_EQ(run("info " + show.string()).exitCode, 0);
    struct Case {
        std::string arguments;
        std::string says;
    };
    const fs::path out = folder_ / "out";
    fs::create_directories(out);
    const std::vector<Case> cases = {
        {"export --to 1s -o " + (out / "clip.mp4").string(),
         "writing " + (out / "clip.mp4").string() + " needs retrace-video.so"},
        {"export --to 1s -o " + (out / "clip.webp").string(), "needs retrace-video.so"},
        {"render --cpu 3000 --frames 3 -o " + (out / "frames").string(), "--cpu needs retrace-runner.so"},
    };
    const auto filesWritten = [&] {
        return std::count_if(fs::recursive_directory_iterator(out), fs::recursive_directory_iterator(),
                             [](const fs::directory_entry& entry) { return entry.is_regular_file(); });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Result result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 69);
        EXPECT_NE(result.output.find(c.says), std::string::npos) << result.output;
    }
    EXPECT_EQ(filesWritten(), 0);
    // A module that is there but cannot be loaded.
    std::FILE* broken = std::fopen((program.parent_path() / "retrace-video.so").c_str(), "wb");
    std::fputs("not a shared object", broken);
    std::fclose(broken);
    const Result result = run("export --to 1s -o " + (out / "clip.mkv").string());
    EXPECT_EQ(result.exitCode, 69);
    EXPECT_NE(result.output.find("needs retrace-video.so, which cannot be loaded"), std::string::npos) << result.output;
    EXPECT_EQ(filesWritten(), 0);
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
        {"--close-effect fade --dac-block-cost 61", "81 retraces"},
        {"--pre-effect fade --open-effect 9 --dac-block-cost 61", "72 retraces"},
        // By default a whole fade step as DOSBox shows it: all 65 calls take 9.4 retraces.
        // Under --cpu the BIOS's own cost, with the player's instructions taking the rest.
        {"--close-effect fade", "19 retraces"},
        {"--close-effect fade --cpu dosbox", "21 retraces"},
        {"--close-effect fade --dac-block-cost 7.5", "18 retraces"},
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

// With --cpu the show runs as its DOS build, its instructions taking time.
TEST_F(Cli, RenderRunsTheDosBuildAtACpuSpeed) {
    if (!runner::available()) GTEST_SKIP() << "this build has no x86 emulator";
    for (const std::string speed : {"dosbox", "386SX-16", "12000"}) {
        const Result result = runRetrace("render --cpu " + speed + " --frames 5 -o " + (folder_ / "out").string());
        EXPECT_EQ(result.exitCode, 0) << speed << "\n" << result.output;
        EXPECT_NE(result.output.find("retrace: 5 retraces, 5 images"), std::string::npos) << speed << "\n"
                                                                                          << result.output;
    }
}

TEST_F(Cli, RenderRejectsUnknownEffectsAndSteps) {
    for (const std::string options : {"--open-effect tile", "--close-effect 256", "--pre-effect slide",
                                      "--slide-in-step 65536", "--slide-out-step -1", "--dac-block-cost x",
                                      "--dac-block-cost -1", "--dac-block-cost 1.2345", "--cpu fast", "--cpu 0"}) {
        const Result result = runRetrace("render " + options + " -o " + (folder_ / "out").string());
        EXPECT_EQ(result.exitCode, 2) << options << "\n" << result.output;
        EXPECT_FALSE(fs::exists(folder_ / "out" / "frame-000001.png")) << options;
    }
    // Each option offers the names of its own table, in code order.
    struct Named {
        const char* option;
        EffectLabels effects;
    };
    for (const Named n : {Named{"--pre-effect", preEffectLabels}, Named{"--open-effect", openEffectLabels},
                          Named{"--close-effect", closeEffectLabels}}) {
        const Result named = runRetrace("render " + std::string(n.option) + " tile -o " + (folder_ / "out").string());
        std::string expected = "unknown effect 'tile': use ";
        for (const EffectLabel& e : n.effects) expected += std::string(e.name) + " (" + std::to_string(e.code) + "), ";
        EXPECT_NE(named.output.find(expected + "or a code 0-255"), std::string::npos) << n.option << "\n"
                                                                                      << named.output;
    }
}

TEST_F(Cli, NewAroundAPhotoAndAFontBuildsAndPrintsThePlan) {
    const std::string photo = std::string(RETRACE_SOURCE_DIR) + "/tests/fixtures/authoring/photo.jpg";
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const fs::path project = folder_ / "mine";
    const Result made = runRetrace("new " + project.string() + " --picture " + photo + " --font " + font);
    ASSERT_EQ(made.exitCode, 0) << made.output;
    EXPECT_TRUE(fs::exists(project / "picture.jpg"));
    EXPECT_TRUE(fs::exists(project / "font.ttf"));
    for (const char* command : {"info", "check"}) {
        const Result shown = runRetrace(std::string(command) + " " + project.string());
        EXPECT_EQ(shown.exitCode, 0) << shown.output;
        EXPECT_NE(shown.output.find("palette plan:\n  the font (" + (project / "font.ttf").string() +
                                    "): 10 entries, 0-9\n  {cycle 1 9 2} at " + (project / "script.txt").string() +
                                    ":1:1: 8 entries, 1-8\n  the picture (" + (project / "picture.jpg").string() +
                                    ", fit cover, dithered): 246 entries, 10-255\n"),
                  std::string::npos)
            << shown.output;
    }
    const Result built = runRetrace("build " + project.string() + " -o " + (folder_ / "MINE.EXE").string());
    EXPECT_EQ(built.exitCode, 0) << built.output;
    // A picture that is no picture leaves no folder behind.
    const Result bad = runRetrace("new " + (folder_ / "bad").string() + " --picture " + font);
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.output.find("cannot make a project of " + font), std::string::npos) << bad.output;
    EXPECT_FALSE(fs::exists(folder_ / "bad"));
}

fs::path writeEmpty(const fs::path& file) {
    writeFileAtomically(file, std::string_view());
    return file;
}

void writeProject(const fs::path& folder) {
    authoring::writeProjectFiles(folder, builtin::builtinProject());
}

std::string fileText(const fs::path& file) {
    const std::vector<uint8_t> bytes = readWholeFile(file);
    return {bytes.begin(), bytes.end()};
}

void replaceInFile(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = fileText(file);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    writeFileAtomically(file, text.replace(at, from.size(), to));
}

size_t readWholePipe(const fs::path& fifo) {
    std::FILE* pipe = std::fopen(fifo.c_str(), "rb");
    size_t total = 0;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) total += n;
    std::fclose(pipe);
    return total;
}

// A show whose exit message would retitle a terminal that took it as it stands.
fs::path hostileMessageShow(const fs::path& folder) {
    showfile::ShowImage show = showfile::blankShow();
    std::memcpy(show.data().exitMessage, "\x1b]0;owned\a hi\r\n$", 17);
    showfile::writeShowFile(folder / "hostile.exe", show);
    return folder / "hostile.exe";
}

std::set<std::string> entriesOf(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Inputs a careless or hostile user might give: each is refused with a message naming the
// fault, or handled as the user meant, and leaves nothing half written.
TEST_F(Cli, HostileInputs) {
    struct Case {
        const char* name;
        // Prepares the folder and returns the arguments.
        std::function<std::string(const fs::path& folder)> arguments;
        int exitCode;
        std::string message;  // in the output
        std::function<void(const fs::path& folder, const Result&)> check = nullptr;
    };
    // A process id above any the kernel hands out: the writer of these leftovers is gone.
    const long deadWriter = 2'000'000'000;
    std::future<size_t> fifoBytes;
    const auto noFrames = [](const fs::path& folder, const Result&) {
        EXPECT_FALSE(fs::exists(folder / "out" / "frame-000001.png"));
    };
    const std::vector<Case> cases = {
        {"--frames 0 is refused in words",
         [](const fs::path& f) { return "render --frames 0 -o " + (f / "out").string(); }, 2,
         "'0' is not a whole number of at least 1", noFrames},
        {"a count past 2^64 - 1 is refused, not clamped",
         [](const fs::path& f) { return "render --every 18446744073709551616 --frames 2 -o " + (f / "out").string(); },
         2, "'18446744073709551616' is not a whole number of at least 1", noFrames},
        {"a negative count is refused",
         [](const fs::path& f) { return "render --frames -5 -o " + (f / "out").string(); }, 2, "--frames", noFrames},
        {"a DAC block cost beyond a second per entry",
         [](const fs::path& f) { return "render --dac-block-cost 99999999999 -o " + (f / "out").string(); }, 2,
         "'99999999999' is not a number of microseconds from 0 to 1000000", noFrames},

        {"a device as a show file is refused, not read until memory runs out",
         [](const fs::path&) { return std::string("info /dev/zero"); }, 1,
         "/dev/zero: is not a regular file (a device, FIFO or socket)"},
        {"a FIFO as a show file is refused without waiting for a writer",
         [](const fs::path& f) {
             ::mkfifo((f / "show.exe").c_str(), 0600);
             return "info " + (f / "show.exe").string();
         },
         1, "show.exe: is not a regular file"},
        {"a show file larger than any show",
         [](const fs::path& f) {
             fs::resize_file(writeEmpty(f / "show.exe"), 3 << 20);
             return "info " + (f / "show.exe").string();
         },
         1, "show.exe: is larger than a show file can be (1 MB)"},
        {"a device named in show.toml is named as what it is",
         [&](const fs::path& f) {
             writeProject(f / "proj");
             replaceInFile(f / "proj" / "show.toml", "file = \"script.txt\"", "file = \"/dev/zero\"");
             return "build --allow-outside " + (f / "proj").string() + " -o " + (f / "show.exe").string();
         },
         1, "/dev/zero: is not a regular file",
         [](const fs::path& f, const Result& r) {
             EXPECT_EQ(r.output.find("no such file"), std::string::npos);
             EXPECT_FALSE(fs::exists(f / "show.exe"));
         }},

        {"a project cannot name a file by its absolute path",
         [&](const fs::path& f) {
             writeProject(f / "proj");
             replaceInFile(f / "proj" / "show.toml", "screen = \"end.ans\"", "screen = \"/etc/passwd\"");
             return "build " + (f / "proj").string() + " -o " + (f / "show.exe").string();
         },
         1, "show.toml: end.screen: \"/etc/passwd\" lies outside the project folder",
         [](const fs::path& f, const Result&) { EXPECT_FALSE(fs::exists(f / "show.exe")); }},
        {"a project cannot climb out of its folder",
         [&](const fs::path& f) {
             writeProject(f / "proj");
             fs::rename(f / "proj" / "script.txt", f / "script.txt");
             replaceInFile(f / "proj" / "show.toml", "file = \"script.txt\"", "file = \"sub/../../script.txt\"");
             return "build " + (f / "proj").string() + " -o " + (f / "show.exe").string();
         },
         1, "script.file: \"sub/../../script.txt\" lies outside the project folder"},
        {"a symlink out of the project folder is outside it",
         [&](const fs::path& f) {
             writeProject(f / "proj");
             fs::rename(f / "proj" / "picture.png", f / "shared.png");
             fs::create_symlink("../shared.png", f / "proj" / "picture.png");
             return "build " + (f / "proj").string() + " -o " + (f / "show.exe").string();
         },
         1, "picture.file: \"picture.png\" (it leads to "},
        {"a symlink out of the project folder is taken with --allow-outside",
         [&](const fs::path& f) {
             writeProject(f / "proj");
             fs::rename(f / "proj" / "font.png", f / "shared.png");
             fs::create_symlink(f / "shared.png", f / "proj" / "font.png");
             return "build --allow-outside " + (f / "proj").string() + " -o " + (f / "show.exe").string();
         },
         0, "wrote", [](const fs::path& f, const Result&) { EXPECT_TRUE(fs::exists(f / "show.exe")); }},
        {"a symlink within the project folder is inside it",
         [&](const fs::path& f) {
             writeProject(f / "proj");
             fs::create_directories(f / "proj" / "art");
             fs::rename(f / "proj" / "font.png", f / "proj" / "art" / "font.png");
             fs::create_symlink("art/font.png", f / "proj" / "font.png");
             return "build " + (f / "proj").string() + " -o " + (f / "show.exe").string();
         },
         0, "wrote"},

        {"the next write removes what a killed writer left",
         [&](const fs::path& f) {
             writeProject(f / "proj");
             writeEmpty(f / ("show.exe.tmp-" + std::to_string(deadWriter)));
             fs::create_directories(f / (".extracted.partial-" + std::to_string(deadWriter) + "-Ab12Cd") / "sub");
             writeEmpty(f / "show.exe.tmp-notes");
             return "build " + (f / "proj").string() + " -o " + (f / "show.exe").string() +
                    " && " RETRACE_BINARY " extract " + (f / "show.exe").string() + " -o " + (f / "extracted").string();
         },
         0, "wrote a project",
         [](const fs::path& f, const Result&) {
             EXPECT_EQ(entriesOf(f), (std::set<std::string>{"extracted", "proj", "show.exe", "show.exe.tmp-notes"}));
         }},

        {"an output that is one of the build's inputs",
         [&](const fs::path& f) {
             writeProject(f / "proj");
             return "build " + (f / "proj").string() + " -o " + (f / "proj" / "show.toml").string();
         },
         1, "show.toml: is one of the project's files",
         [](const fs::path& f, const Result&) {
             EXPECT_EQ(fileText(f / "proj" / "show.toml"),
                       fileText(fs::path(RETRACE_SOURCE_DIR) / "examples" / "harbour" / "show.toml"));
         }},
        {"an input reached through a symlink is an input too",
         [&](const fs::path& f) {
             writeProject(f / "proj");
             fs::create_symlink(f / "proj" / "script.txt", f / "out.exe");
             return "build " + (f / "proj").string() + " -o " + (f / "out.exe").string();
         },
         1, "out.exe: is one of the project's files",
         [](const fs::path& f, const Result&) { EXPECT_TRUE(fs::is_symlink(f / "out.exe")); }},

        {"a symlink is written through to its target",
         [&](const fs::path& f) {
             writeProject(f / "proj");
             fs::create_directories(f / "shows");
             fs::create_symlink("shows/real.exe", f / "link.exe");
             return "build " + (f / "proj").string() + " -o " + (f / "link.exe").string();
         },
         0, "wrote",
         [](const fs::path& f, const Result&) {
             EXPECT_TRUE(fs::is_symlink(f / "link.exe"));
             EXPECT_NO_THROW(showfile::readShowFile(f / "shows" / "real.exe"));
         }},
        {"a FIFO is written into, not replaced",
         [&](const fs::path& f) {
             writeProject(f / "proj");
             ::mkfifo((f / "out.fifo").c_str(), 0600);
             fifoBytes = std::async(std::launch::async, [fifo = f / "out.fifo"] { return readWholePipe(fifo); });
             return "build " + (f / "proj").string() + " -o " + (f / "out.fifo").string();
         },
         0, "wrote",
         [&](const fs::path& f, const Result&) {
             // Should retrace never have opened the FIFO, this lets the reader go.
             if (const int unblock = ::open((f / "out.fifo").c_str(), O_WRONLY | O_NONBLOCK); unblock >= 0)
                 ::close(unblock);
             EXPECT_GT(fifoBytes.get(), 100'000u);
             EXPECT_TRUE(fs::is_fifo(f / "out.fifo"));
         }},
        {"a character device is written into, not replaced",
         [&](const fs::path& f) {
             writeProject(f / "proj");
             fs::create_symlink("/dev/null", f / "null");
             return "build " + (f / "proj").string() + " -o " + (f / "null").string();
         },
         0, "wrote", [](const fs::path&, const Result&) { EXPECT_TRUE(fs::is_character_file("/dev/null")); }},

        {"a full disk is named as the cause",
         [&](const fs::path& f) {
             writeProject(f / "proj");
             return "build " + (f / "proj").string() + " -o /dev/full";
         },
         1, "/dev/full: cannot write: No space left on device"},
        {"a symlink planted in the output folder is refused, its target untouched",
         [](const fs::path& f) {
             fs::create_directories(f / "out");
             writeFileAtomically(f / "victim", std::string_view("precious"));
             fs::create_symlink(f / "victim", f / "out" / "frame-000002.png");
             return "render --frames 3 -o " + (f / "out").string();
         },
         1, "out/frame-000002.png: is a symlink that retrace did not make",
         [](const fs::path& f, const Result&) {
             EXPECT_EQ(fileText(f / "victim"), "precious");
             EXPECT_TRUE(fs::is_symlink(f / "out" / "frame-000002.png"));
             EXPECT_FALSE(fs::exists(f / "out" / "frame-000003.png"));
         }},
        {"a dangling symlink in the output folder makes no file where it points",
         [](const fs::path& f) {
             fs::create_directories(f / "out");
             fs::create_symlink(f / "made-elsewhere.png", f / "out" / "last-screen.png");
             return "render --frames 2 -o " + (f / "out").string();
         },
         1, "out/last-screen.png: is a symlink that retrace did not make",
         [](const fs::path& f, const Result&) { EXPECT_FALSE(fs::exists(f / "made-elsewhere.png")); }},
        {"an output folder that is a symlink is refused",
         [](const fs::path& f) {
             fs::create_directories(f / "elsewhere");
             fs::create_symlink(f / "elsewhere", f / "out");
             return "render --frames 2 -o " + (f / "out").string();
         },
         1, "out: is a symlink; name the output folder itself",
         [](const fs::path& f, const Result&) { EXPECT_TRUE(fs::is_empty(f / "elsewhere")); }},
        {"a project folder that is a symlink to an empty folder is refused",
         [](const fs::path& f) {
             fs::create_directories(f / "elsewhere");
             fs::create_symlink(f / "elsewhere", f / "proj");
             return "extract builtin -o " + (f / "proj").string();
         },
         1, "proj: is a symlink; name a new folder itself",
         [](const fs::path& f, const Result&) { EXPECT_TRUE(fs::is_empty(f / "elsewhere")); }},
        {"an output folder that is a file",
         [](const fs::path& f) {
             writeEmpty(f / "out");
             return "render --frames 2 -o " + (f / "out").string();
         },
         1, "out: cannot create the output folder"},

        {"a project folder gets the mode the umask gives",
         [](const fs::path& f) { return "new " + (f / "proj").string(); }, 0, "wrote a show project",
         [](const fs::path& f, const Result&) {
             const mode_t umask = ::umask(0);
             ::umask(umask);
             EXPECT_EQ(static_cast<mode_t>(fs::status(f / "proj").permissions()), 0777 & ~umask);
         }},

        {"a show's escape sequences reach the terminal as the glyphs DOS shows",
         [&](const fs::path& f) {
             return "render " + hostileMessageShow(f).string() + " --frames 3 --press esc@2 -o " + (f / "out").string();
         },
         0, "\u2190]0;owned hi\r\n",
         [](const fs::path&, const Result& r) { EXPECT_EQ(r.output.find('\x1b'), std::string::npos); }},
        {"raw DOS output only where asked for",
         [&](const fs::path& f) {
             return "render " + hostileMessageShow(f).string() + " --dos-output raw --frames 3 --press esc@2 -o " +
                    (f / "out").string();
         },
         0, "\x1b]0;owned\a hi\r\n"},
        {"under --ansi-sys the console takes the sequence, as DOSBox does: ESC and the byte after it",
         [&](const fs::path& f) {
             return "render " + hostileMessageShow(f).string() + " --ansi-sys --frames 3 --press esc@2 -o " +
                    (f / "out").string();
         },
         0, "0;owned hi\r\n",
         [](const fs::path&, const Result& r) { EXPECT_EQ(r.output.find('\x1b'), std::string::npos); }},
        {"check warns of an exit message that holds an escape sequence",
         [&](const fs::path& f) { return "check " + hostileMessageShow(f).string(); }, 0,
         "exitMessage: warning: byte 0 is ESC"},

        {"an empty output path", [](const fs::path&) { return std::string("extract builtin -o ''"); }, 1,
         "retrace: the output path is empty"},
        {"an empty output folder", [](const fs::path&) { return std::string("render -o ''"); }, 1,
         "retrace: the output path is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = folder_ / "case";
        fs::remove_all(folder);
        fs::create_directories(folder);
        const Result result = runRetrace(c.arguments(folder));
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        if (c.check) c.check(folder, result);
    }
}

void writeText(const fs::path& file, const std::string& text) {
    writeFileAtomically(file, std::string_view(text));
}

// A project around the test photo, with a script of its own.
std::string photoProject(const fs::path& folder, const std::string& script, const std::string& font = "") {
    const std::string photo = std::string(RETRACE_SOURCE_DIR) + "/tests/fixtures/authoring/photo.jpg";
    const Result made = runRetrace("new " + (folder / "proj").string() + " --picture " + photo +
                                   (font.empty() ? "" : " --font " + font));
    EXPECT_EQ(made.exitCode, 0) << made.output;
    writeText(folder / "proj" / "script.txt", script);
    return (folder / "proj").string();
}

// `check` on the example project with `script` as its script.
std::string checkExampleScript(const fs::path& folder, const std::string& script) {
    writeProject(folder / "proj");
    writeText(folder / "proj" / "script.txt", script);
    return "check " + (folder / "proj").string();
}

const std::string dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// What a new author gets wrong, and what each fault says: the file, the place, the fault and
// how to put it right.
TEST_F(Cli, AuthoringFaultsSayWhereAndHowToPutThemRight) {
    struct Case {
        const char* name;
        std::function<std::string(const fs::path& folder)> arguments;
        int exitCode;
        std::vector<std::string> messages;  // each in the output
        std::string absent = {};            // not in the output
    };
    const std::vector<Case> cases = {
        {"a character the drawn sheet has no glyph for fails check",
         [](const fs::path& f) { return checkExampleScript(f, "Hola se\xC3\xB1or \xC3\xB1!{restart}"); },
         1,
         {"script.txt:1:8: '\xC3\xB1' (U+00F1) (and 1 more place) has no glyph in the font: the font's characters "
          "are \xE2\x98\xBA \xE2\x99\xA5",
          "give it a glyph with [[font.run]] or [[font.glyph]] or leave it out"}},
        {"a character outside the TrueType font's characters list fails build",
         [](const fs::path& f) {
             const std::string project = photoProject(f, "Se\xC3\xB1or{restart}", dejaVu);
             replaceInFile(f / "proj" / "show.toml", "size = 18\n", "size = 18\ncharacters = \"Seor \"\n");
             return "build " + project + " -o " + (f / "show.exe").string();
         },
         1,
         {"script.txt:1:3: '\xC3\xB1' (U+00F1) has no glyph in the font: the font's characters are space S e o r; "
          "add it to characters or leave it out"}},
        {"a script of more characters than the sheet's cells hold",
         [](const fs::path& f) {
             std::string script;
             for (char c = 'A'; c <= 'Z'; ++c) script += std::string(1, c) + static_cast<char>(c + 32);
             const std::string project = photoProject(f, script + "0123456789", dejaVu);
             replaceInFile(f / "proj" / "show.toml", "size = 18\n", "size = 40\n");
             replaceInFile(f / "proj" / "show.toml", "glyph_width = 12\n", "");
             return "check " + project;
         },
         1,
         {"script.txt:1:49: 'Y' (U+0059) finds no cell left on the sheet", "give a smaller size"}},
        {"a TrueType font without a list draws every character the script uses",
         [](const fs::path& f) {
             return "check " + photoProject(f, "{cycle 1 9 2}Se\xC3\xB1or \xE2\x99\xA5 \xC3\xBA{pop restore}", dejaVu);
         },
         0,
         {"a valid show"}},
        {"a copy of black entries warns in check",
         [](const fs::path& f) { return "check " + photoProject(f, "Hello {copy 10 18 1} there"); },
         0,
         {"script.txt:1:7: warning: {copy 10 18 1} copies entries 10-17, which are black: give them colours in "
          "show.toml"}},
        {"a cycle of black entries warns in build",
         [](const fs::path& f) {
             return "build " + photoProject(f, "Hello {cycle 240 250 1} there {pop}") + " -o " + (f / "s.exe").string();
         },
         0,
         {"script.txt:1:7: warning: {cycle 240 250 1} cycles entries 240-249, which are black"}},
        {"colours in show.toml are the fix",
         [](const fs::path& f) {
             const std::string project = photoProject(f, "Hello {copy 10 18 1} there");
             replaceInFile(f / "proj" / "show.toml", "banner",
                           "colours = { \"10-17\" = \"#102040..#80c0ff\" }\nbanner");
             return "check " + project;
         },
         0,
         {"a valid show"},
         "warning"},
        {"a plan that leaves the photo few entries says what took the rest",
         [](const fs::path& f) {
             const std::string project = photoProject(f, "Hello");
             replaceInFile(f / "proj" / "show.toml", "banner", "reserve = [[16, 199]]\nbanner");
             return "check " + project;
         },
         0,
         {"picture.jpg: warning: the palette plan leaves the picture 56 of the 256 entries (the font (",
          "reserve at "}},
        {"a picture of a kind no reader takes lists the kinds that are",
         [](const fs::path& f) {
             writeProject(f / "proj");
             writeText(f / "proj" / "picture.png", "GIF89a");
             return "check " + (f / "proj").string();
         },
         1,
         {"picture.png: not a picture this tool reads: a PNG or a JPEG of any size up to 8192 x 8192, or a 320 x "
          "200 picture in 256 colours as PCX, 8-bit BMP or IFF PBM/ILBM"}},
        {"a misspelt table cannot build a show with default effects",
         [](const fs::path& f) {
             writeProject(f / "proj");
             replaceInFile(f / "proj" / "show.toml", "[effects]", "[effect]");
             return "build " + (f / "proj").string() + " -o " + (f / "show.exe").string();
         },
         1,
         {"show.toml:51:2: unknown table [effect]; did you mean [effects]?"}},
        {"a name without quotes",
         [](const fs::path& f) {
             writeProject(f / "proj");
             replaceInFile(f / "proj" / "show.toml", "close = \"tiles\"", "close = slide");
             return "check " + (f / "proj").string();
         },
         1,
         {"show.toml:55:9: Error while parsing value", "quote the name: close = \"slide\""}},
        {"check lists every fault of the script",
         [](const fs::path& f) { return checkExampleScript(f, "A{cycle 1 2}B\n{spede 3}C"); },
         1,
         {"script.txt:1:2: {cycle 1 2}: write {cycle FIRST END DELAY}\n", "script.txt:2:1: unknown code {spede 3}"}},
        {"a script with a byte-order mark reads as without it",
         [](const fs::path& f) { return checkExampleScript(f, "\xEF\xBB\xBFHello{restart}"); },
         0,
         {"a valid show"}},
        {"show.toml stands for its folder",
         [](const fs::path& f) {
             writeProject(f / "proj");
             return "build " + (f / "proj" / "show.toml").string() + " -o " + (f / "new" / "SHOW.EXE").string();
         },
         0,
         {"wrote", "new/SHOW.EXE"}},
        {"build names an .exe, not a GIF",
         [](const fs::path& f) {
             writeProject(f / "proj");
             return "build " + (f / "proj").string() + " -o " + (f / "show.gif").string();
         },
         1,
         {"show.gif: a show file is a DOS program: name it with .exe, e.g. SHOW.EXE; `retrace export"}},
        {"a picture given to play says what to do",
         [](const fs::path&) { return "info " + std::string(RETRACE_SOURCE_DIR) + "/examples/harbour/picture.png"; },
         1,
         {"picture.png: a PNG picture, not a show: make a project with `retrace new DIR --picture"}},
        {"a font alone goes over the example's picture, its cell width written down, and a neutral end screen",
         [](const fs::path& f) {
             return "new " + (f / "proj").string() + " --font " + dejaVu + " && cat " +
                    (f / "proj" / "show.toml").string() + " " + (f / "proj" / "end.txt").string();
         },
         0,
         {"file = \"picture.png\"", "# Columns each letter takes", "glyph_width = 12\n", "by YOUR NAME"},
         "Harbour"},
        {"an unknown command",
         [](const fs::path&) { return std::string("rendr"); },
         2,
         {"unknown command 'rendr'; did you mean render?"}},
        {"an unknown option",
         [](const fs::path&) { return std::string("render --frame 3 -o x"); },
         2,
         {"unknown option --frame for render; did you mean --frames?"}},
        {"a bad choice lists the choices",
         [](const fs::path&) { return std::string("play --graphics ascii"); },
         2,
         {"--graphics: 'ascii' is no choice: choose halfblocks, sixel or kitty"}},
        {"an unknown key lists the keys",
         [](const fs::path&) { return std::string("render --press escape@3 -o x"); },
         1,
         {"unknown key 'escape'; did you mean esc? The keys are a-z, 0-9, f1-f12"}},
        {"the version", [](const fs::path&) { return std::string("-V"); }, 0, {"retrace 0.1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = folder_ / "case";
        fs::remove_all(folder);
        fs::create_directories(folder);
        const Result result = runRetrace(c.arguments(folder));
        EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
        for (const std::string& message : c.messages)
            EXPECT_NE(result.output.find(message), std::string::npos) << message << "\nin\n" << result.output;
        if (!c.absent.empty()) EXPECT_EQ(result.output.find(c.absent), std::string::npos) << result.output;
    }
}

}  // namespace

namespace {

TEST_F(Cli, ExportRefusesWhatItCannotWriteAndWritesNothing) {
    const fs::path notAShow = folder_ / "notes.txt";
    writeFileAtomically(notAShow, std::string_view("not a show"));
    struct Case {
        std::string arguments;
        fs::path output;
        std::string named;  // what the message names
    };
    const Case cases[] = {
        {"-o " + (folder_ / "show.png").string(), folder_ / "show.png", "show.png"},
        {"-o " + (folder_ / "show").string(), folder_ / "show", "unknown format"},
        {(folder_ / "nowhere.exe").string() + " -o " + (folder_ / "a.html").string(), folder_ / "a.html",
         "nowhere.exe"},
        {notAShow.string() + " -o " + (folder_ / "b.html").string(), folder_ / "b.html", "notes.txt"},
    };
    for (const Case& c : cases) {
        const Result result = runRetrace("export " + c.arguments);
        EXPECT_EQ(result.exitCode, 1) << c.arguments;
        EXPECT_NE(result.output.find(c.named), std::string::npos) << result.output;
        EXPECT_FALSE(fs::exists(c.output)) << c.arguments;
    }
    EXPECT_EQ(runRetrace("export builtin").exitCode, 2);
    const Result quality = runRetrace("export --quality best -o " + (folder_ / "c.mp4").string());
    EXPECT_EQ(quality.exitCode, 2);
    EXPECT_NE(quality.output.find("--quality"), std::string::npos) << quality.output;
    EXPECT_FALSE(fs::exists(folder_ / "c.mp4"));
}

}  // namespace
