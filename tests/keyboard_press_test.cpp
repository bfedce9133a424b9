// Keys as the command line names them: --press forms, the names of leftover keystrokes, and
// retrace render driving the keyboard.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/key_names.h"
#include "common/input_error.h"
#include "showfile/show_file.h"

namespace {

TEST(KeyPress, FormsOfPress) {
    struct Case {
        const char* text;
        std::vector<uint16_t> keys;
        std::vector<uint8_t> bytes;
        uint64_t retrace;
        uint64_t holdRetraces;
    };
    const Case cases[] = {
        {"esc@300", {0x01}, {}, 300, 0},
        {"KP-Plus@1", {0x4E}, {}, 1, 0},
        {"ctrl+alt+del@5", {0x1D, 0x38, 0xE053}, {}, 5, 0},
        {"shift+esc@0", {0x2A, 0x01}, {}, 0, 0},
        {"pause@7", {pc::pauseKey}, {}, 7, 0},
        {"alt+print-screen@7", {0x38, pc::printScreenKey}, {}, 7, 0},
        {"f12@1", {0x58}, {}, 1, 0},
        {"kp-0@1", {0x52}, {}, 1, 0},
        // 700 ms is 49.06 retraces of 14.27 ms: held until the 50th retrace after the press.
        {"esc@300:700ms", {0x01}, {}, 300, 50},
        {"esc@300:2s", {0x01}, {}, 300, 141},
        {"esc@300+50", {0x01}, {}, 300, 50},
        // Durations whose count of dots passes 2^64 before the division by a million.
        {"esc@1:733000s", {0x01}, {}, 1, 51'373'261},
        {"esc@1:999999999s", {0x01}, {}, 1, 70'086'302'826},
        {"raw:1d,38,53@4", {}, {0x1D, 0x38, 0x53}, 4, 0},
        {"raw:E1,1D,45,E1,9D,C5@4", {}, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, 4, 0},
    };
    for (const Case& c : cases) {
        const KeyPress press = parseKeyPress(c.text, "--press");
        EXPECT_EQ(press.keys, c.keys) << c.text;
        EXPECT_EQ(press.bytes, c.bytes) << c.text;
        EXPECT_EQ(press.retrace, c.retrace) << c.text;
        EXPECT_EQ(press.holdRetraces, c.holdRetraces) << c.text;
    }
}

TEST(KeyPress, MalformedPressesAreRejectedWithTheirFault) {
    struct Case {
        const char* text;
        const char* fault;
    };
    const Case cases[] = {
        {"nonsense@1", "unknown key 'nonsense'"},
        {"esc", "is not KEY@RETRACE"},
        {"@5", "is not KEY@RETRACE"},
        {"esc@", "is not KEY@RETRACE"},
        {"esc@x", "'x' is not a retrace number"},
        {"esc@5:10", "'10' is not a duration"},
        {"esc@5:ms", "'ms' is not a duration"},
        {"esc@5+", "'' is not a number of retraces"},
        {"esc@99999999999999999999", "is not a retrace number"},
        {"ctrl++@1", "unknown key ''"},
        {"raw:1g@1", "'1g' is not a scan-code byte"},
        {"raw:@1", "'' is not a scan-code byte"},
        {"raw:1d@1+5", "raw bytes are sent, not held"},
    };
    for (const Case& c : cases) {
        try {
            parseKeyPress(c.text, "--press");
            ADD_FAILURE() << c.text << " was taken";
        } catch (const InputError& error) {
            const std::string message = error.what();
            EXPECT_TRUE(message.starts_with("--press: ")) << message;
            EXPECT_NE(message.find(c.fault), std::string::npos) << c.text << ": " << message;
        }
    }
}

TEST(KeyPress, KeystrokesHaveReadableNames) {
    const std::pair<uint16_t, const char*> cases[] = {
        {0x011B, "esc"},      {0x1E61, "a"},     {0x1E41, "A"},        {0x0221, "!"},          {0x2E03, "ctrl+c"},
        {0x2D00, "alt+x"},    {0x3B00, "f1"},    {0x5400, "shift+f1"}, {0x7100, "alt+f10"},    {0x6700, "ctrl+f10"},
        {0x8600, "f12"},      {0x48E0, "up"},    {0x4800, "kp-8"},     {0x0000, "ctrl+break"}, {0x4E2B, "kp-plus"},
        {0xE00D, "kp-enter"}, {0x3920, "space"}, {0x1C0D, "enter"},    {0x1234, "1234"},
    };
    for (const auto& [keystroke, name] : cases) EXPECT_EQ(describeKeystroke(keystroke), name) << std::hex << keystroke;
}

// Runs retrace render on the plain show, which cuts to its picture at once and so hooks the
// keyboard before the first retrace.
std::pair<int, std::string> runRender(const std::string& arguments) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("retrace-press-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    showfile::writeShowFile(folder / "show.exe", showfile::blankShow());
    const std::string command = std::string(RETRACE_BINARY) + " render " + (folder / "show.exe").string() +
                                " --every 1000 -o " + (folder / "out").string() + " " + arguments + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = ::pclose(pipe);
    std::filesystem::remove_all(folder);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(KeyPress, RenderDrivesTheKeyboard) {
    const auto [rebootCode, reboot] = runRender("--frames 30 --press ctrl+alt+del@0");
    EXPECT_EQ(rebootCode, 3) << reboot;
    EXPECT_NE(reboot.find("rebooted"), std::string::npos) << reboot;

    // Typed ahead: "a" ends the show after its first frame, the rest stays for DOS.
    const auto [code, output] = runRender("--frames 30 --press a@0 --press shift+b@0 --press caps-lock@0");
    EXPECT_EQ(code, 0) << output;
    EXPECT_NE(output.find("the BIOS keyboard buffer holds B\n"), std::string::npos) << output;
    EXPECT_NE(output.find("caps-lock"), std::string::npos) << output;

    // While the show runs, Ctrl-Alt-Del and a letter do nothing; Esc ends it.
    const auto [filtered, quiet] = runRender("--frames 30 --press ctrl+alt+del@3 --press x@4 --press esc@6");
    EXPECT_EQ(filtered, 0) << quiet;
    EXPECT_NE(quiet.find("6 retraces"), std::string::npos) << quiet;
    EXPECT_EQ(quiet.find("buffer holds"), std::string::npos) << quiet;
}

}  // namespace
