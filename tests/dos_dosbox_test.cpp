// The show executable retrace writes, in DOSBox: the built-in show runs, letters do not
// end it, Esc does, the exit message arrives in the file standard output was redirected
// to, and the end screen is on the text screen. Needs dosbox, Xvfb and xdotool; skips where one is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/atomic_file.h"
#include "showfile/show_file.h"

namespace {

bool onPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(DosBox, BuiltInShowRunsAndEscEndsIt) {
    for (const char* program : {"dosbox", "Xvfb", "xdotool"})
        if (!onPath(program)) GTEST_SKIP() << program << " is not installed";
    const auto dir = std::filesystem::temp_directory_path() / ("retrace-dosbox-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The script prints DOSBox's and Xvfb's logs when it fails; the folder goes either way.
    struct RemoveAtEnd {
        std::filesystem::path dir;
        ~RemoveAtEnd() { std::filesystem::remove_all(dir); }
    } removeAtEnd{dir};
    // The show file as retrace writes it from the built-in show's project.
    const std::string build = std::string(RETRACE_BINARY) + " build " + RETRACE_SOURCE_DIR + "/examples/harbour -o " +
                              (dir / "SHOW.EXE").string();
    ASSERT_EQ(std::system(build.c_str()), 0);
    const showfile::ShowImage show = showfile::readShowFile(dir / "SHOW.EXE");
    std::filesystem::copy_file(RETRACE_DOS_SCREEN_DUMP, dir / "SCREEN.COM");

    ASSERT_EQ(std::system((std::string(RETRACE_DOSBOX_SMOKE) + " " + dir.string()).c_str()), 0);

    const std::vector<uint8_t> output = readWholeFile(dir / "OUT.TXT");
    const ShowData& data = show.data();
    std::string message;
    for (uint8_t c : data.exitMessage) {
        if (c == '$') break;
        message += static_cast<char>(c);
    }
    EXPECT_EQ(std::string(output.begin(), output.end()), message);

    const std::vector<uint8_t> screen = readWholeFile(dir / "SCREEN.BIN");
    ASSERT_EQ(screen.size(), endScreenBytes + 2u);
    const unsigned length = std::min<unsigned>(data.endScreenLength, endScreenBytes);
    for (unsigned i = 0; i < length; ++i) ASSERT_EQ(screen[i], data.endScreen[i]) << "text screen byte " << i;
    // Standard output went to the file, so the cursor stayed where the mode switch put it.
    EXPECT_EQ(screen[endScreenBytes], 0) << "cursor column";
    EXPECT_EQ(screen[endScreenBytes + 1], 0) << "cursor row";
}

}  // namespace
