// retrace play in a real window on a virtual X display: the picture at 4:3, a key the
// show swallows, the key that ends it, and the terminal output and exit code after.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "builtin/builtin_show.h"
#include "child_process.h"
#include "common/cp437.h"
#include "pc/vga/dac_colour.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;
using namespace child_process;
namespace fs = std::filesystem;

// An X server of its own, on the first free display number.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = spawn({.arguments = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                                    "-nolisten", "tcp"},
                      .keepOpen = fds[1]});
        close(fds[1]);
        pollfd ready{fds[0], POLLIN, 0};
        std::string number;
        while (poll(&ready, 1, 10000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            finish(pid_);
        }
    }
    const std::string& name() const { return name_; }

    // Runs an X client to the end and returns what it printed.
    std::string run(std::vector<std::string> arguments) const {
        return runForOutput({.arguments = std::move(arguments), .environment = {{"DISPLAY", name_}}}, 20s);
    }

    std::string findWindow(const std::string& title, std::chrono::seconds timeout) const {
        std::string window;
        waitUntil(
            [&] {
                const std::string found = run({"xdotool", "search", "--name", title});
                const size_t line = found.find('\n');
                if (line != std::string::npos) window = found.substr(0, line);
                return !window.empty();
            },
            timeout, 100ms);
        return window;
    }

private:
    pid_t pid_ = -1;
    std::string name_;
};

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// A binary PPM, as ImageMagick writes it: "P6 width height 255" and RGB bytes.
Image readPpm(const std::string& bytes) {
    Image image;
    std::istringstream in(bytes);
    std::string magic;
    int maximum = 0;
    in >> magic >> image.width >> image.height >> maximum;
    in.get();
    if (magic != "P6" || maximum != 255 || image.width <= 0 || image.height <= 0) return Image{};
    image.pixels.resize(size_t(image.width) * image.height);
    for (uint32_t& pixel : image.pixels) {
        unsigned char rgb[3];
        if (!in.read(reinterpret_cast<char*>(rgb), 3)) return Image{};
        pixel = uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
    }
    return image;
}

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
};

bool drawn(const Box& box) {
    return box.right >= box.left && box.bottom >= box.top;
}

Box nonBlackBox(const Image& image) {
    Box box{image.width, image.height, -1, -1};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.at(x, y) != 0) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

class PlayerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "xdotool", "import"})
            if (!onPath(program)) GTEST_SKIP() << program << " is not installed (scripts/setup.sh installs it)";
        display_.emplace();
        if (display_->name().empty()) GTEST_SKIP() << "Xvfb did not start";
        folder_ = fs::temp_directory_path() / ("retrace-player-" + std::to_string(getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override {
        if (pid_ > 0) finish(pid_);
        if (!folder_.empty()) fs::remove_all(folder_);
    }

    void startPlayer(std::vector<std::string> options) {
        std::vector<std::string> arguments{RETRACE_BINARY, "play"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        pid_ = spawn({.arguments = arguments,
                      // The GL drivers and D-Bus that SDL loads keep a little memory to the
                      // end of the process, which LeakSanitizer would count against the player.
                      .environment = {{"DISPLAY", display_->name()},
                                      {"WAYLAND_DISPLAY", std::nullopt},
                                      {"SDL_VIDEODRIVER", std::nullopt},
                                      {"ASAN_OPTIONS", "detect_leaks=0"}},
                      .output = folder_ / "stdout",
                      .errors = folder_ / "stderr"});
        window_ = display_->findWindow("^retrace", 30s);
        ASSERT_FALSE(window_.empty()) << "no window appeared; stderr: " << readFile(folder_ / "stderr");
    }

    Image screenshot() const { return readPpm(display_->run({"import", "-window", window_, "-depth", "8", "ppm:-"})); }
    // The window's screenshots until one shows what `shows` looks for, up to the timeout:
    // that one, or the last taken.
    template <typename Shows>
    Image waitForScreenshot(Shows shows, std::chrono::seconds timeout) const {
        Image shot;
        waitUntil(
            [&] {
                shot = screenshot();
                return shows(shot);
            },
            timeout, 100ms);
        return shot;
    }

    std::optional<VirtualDisplay> display_;
    fs::path folder_;
    pid_t pid_ = -1;
    std::string window_;
};

TEST_F(PlayerWindow, ShowsThePictureAtFourToThreeAndEndsOnEsc) {
    startPlayer({});
    // Wider than 4:3, and all of it on the screen, where a screenshot can see it.
    display_->run({"xdotool", "windowmove", window_, "0", "0"});
    display_->run({"xdotool", "windowsize", window_, "1100", "700"});
    std::set<uint32_t> palette;
    const showfile::ShowImage show = builtin::builtinShow();
    for (unsigned entry = 0; entry < 256; ++entry)
        palette.insert(pc::dacEntryToRgb(&show.picture().pictureDac[entry * 3]));
    // The dots of the non-black frame: the colours seen, and how many are not the picture's.
    struct Frame {
        Box box;
        int width = 0, height = 0;
        std::set<uint32_t> seen;
        size_t foreign = 0;
    };
    const auto frameOf = [&](const Image& shot) {
        Frame frame{nonBlackBox(shot)};
        frame.width = frame.box.right - frame.box.left + 1, frame.height = frame.box.bottom - frame.box.top + 1;
        for (int y = frame.box.top; y <= frame.box.bottom; ++y)
            for (int x = frame.box.left; x <= frame.box.right; ++x) {
                frame.seen.insert(shot.at(x, y));
                frame.foreign += !palette.count(shot.at(x, y));
            }
        return frame;
    };
    const auto pictureShown = [&](const Frame& frame) {
        return frame.foreign < size_t(frame.width) * frame.height / 100 && frame.seen.size() > 40;
    };
    // The window at its new size, the show past its opening and its fades.
    const Image shot = waitForScreenshot(
        [&](const Image& image) {
            return image.width == 1100 && image.height == 700 && drawn(nonBlackBox(image)) &&
                   pictureShown(frameOf(image));
        },
        30s);
    ASSERT_EQ(shot.width, 1100);
    ASSERT_EQ(shot.height, 700);

    // The picture fills a 4:3 frame of whole 200-line steps, centred, black around it.
    const Frame frame = frameOf(shot);
    const Box& box = frame.box;
    EXPECT_EQ(frame.height % 200, 0) << frame.height;
    EXPECT_NEAR(frame.width * 3, frame.height * 4, 3) << frame.width << " x " << frame.height;
    EXPECT_NEAR(box.left, shot.width - 1 - box.right, 1);
    EXPECT_NEAR(box.top, shot.height - 1 - box.bottom, 1);

    // Every dot in it is one of the picture's colours, widened from the DAC's six bits as
    // the VGA's converters did: it is the picture, unfiltered, not a text screen or a blur.
    EXPECT_LT(frame.foreign, size_t(frame.width) * frame.height / 100)
        << frame.foreign << " dots are not the picture's colours";
    EXPECT_GT(frame.seen.size(), 40u);

    display_->run({"xdotool", "windowfocus", "--sync", window_});
    display_->run({"xdotool", "key", "space", "a", "Return", "KP_Enter", "minus"});
    EXPECT_EQ(waitFor(pid_, 1500ms), std::nullopt) << "a key other than Esc, keypad minus or plus ended the show";

    display_->run({"xdotool", "key", "Escape"});
    const std::optional<int> code = waitFor(pid_, 20s);
    ASSERT_TRUE(code) << "Esc did not end the show";
    EXPECT_EQ(*code, 0);
    pid_ = -1;

    // Not a terminal: the end screen as plain text, then the exit message, as DOS's
    // standard output would have gone to a file.
    const std::string output = readFile(folder_ / "stdout");
    EXPECT_EQ(output.find('\x1b'), std::string::npos);
    // The built-in end screen's second row as DOS left it, and the message at the end.
    const ShowData& endData = show.data();
    std::string secondRow;
    for (unsigned column = 0; column < 80; ++column) secondRow += cp437::toUtf8(endData.endScreen[(80 + column) * 2]);
    secondRow.erase(secondRow.find_last_not_of(' ') + 1);
    EXPECT_NE(output.find("\n" + secondRow + "\n"), std::string::npos) << output;
    std::string message;
    for (const uint8_t* c = endData.exitMessage; *c != '$'; ++c) message += static_cast<char>(*c);
    ASSERT_GE(output.size(), message.size());
    EXPECT_EQ(output.substr(output.size() - message.size()), message);
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 25 + std::count(message.begin(), message.end(), '\n'));
    // Nothing on standard error but, where the machine has no sound device, the one line
    // that says the built-in show's tune is not heard.
    std::string errors = readFile(folder_ / "stderr");
    if (errors.rfind("retrace: no sound (", 0) == 0) errors.erase(0, errors.find('\n') + 1);
    EXPECT_EQ(errors.find("retrace:"), std::string::npos) << readFile(folder_ / "stderr");
}

TEST_F(PlayerWindow, CtrlCInTheTerminalEndsTheRunAtOnce) {
    startPlayer({"--filter", "sharp", "--overlay", "--sync", "display"});
    // The player takes Ctrl-C as its own before it opens a window; one that draws the show
    // is well into its run.
    const Image shot = waitForScreenshot([](const Image& image) { return drawn(nonBlackBox(image)); }, 30s);
    ASSERT_TRUE(drawn(nonBlackBox(shot))) << "the window shows nothing";
    kill(pid_, SIGINT);
    const std::optional<int> code = waitFor(pid_, 5s);
    ASSERT_TRUE(code) << "still running after Ctrl-C";
    EXPECT_EQ(*code, 128 + SIGINT);
    pid_ = -1;
    EXPECT_EQ(readFile(folder_ / "stdout"), "");
    EXPECT_NE(readFile(folder_ / "stderr").find("retrace: interrupted"), std::string::npos);
}

// The CRT look in an 800-line frame: two rows for each scan line, one on the line's centre and
// one in the gap to the next, which is darker where the picture is dark.
TEST_F(PlayerWindow, CrtLookDrawsTheScanLines) {
    startPlayer({"--look", "crt", "--scale", "4"});
    display_->run({"xdotool", "windowmove", window_, "0", "0"});
    // The sky's rows: the light on a line's centre (even rows from the frame's top) and
    // between lines, in blue.
    struct Light {
        double onLines = 0, between = 0;
    };
    const auto skyLight = [](const Image& shot, const Box& box) {
        Light light;
        for (int y = box.top; y < std::min(box.top + 300, shot.height); ++y)
            for (int x = box.left; x <= box.right; ++x)
                ((y - box.top) % 2 == 0 ? light.onLines : light.between) += shot.at(x, y) & 0xFF;
        return light;
    };
    // The frame at its full height, the sky lit, its lines apart: the opening over.
    const Image shot = waitForScreenshot(
        [&](const Image& image) {
            const Box box = nonBlackBox(image);
            if (!drawn(box) || box.bottom - box.top + 1 != 800) return false;
            const Light light = skyLight(image, box);
            return light.between > 0 && light.between < light.onLines * 0.7;
        },
        30s);
    const Box box = nonBlackBox(shot);
    ASSERT_EQ(box.bottom - box.top + 1, 800) << "the frame is not 800 lines";
    const auto [onLines, between] = skyLight(shot, box);
    EXPECT_LT(between, onLines * 0.7) << between << " between the lines, " << onLines << " on them";
    EXPECT_GT(between, 0);
    kill(pid_, SIGINT);
    ASSERT_TRUE(waitFor(pid_, 5s));
    pid_ = -1;
}

// Xvfb reports no refresh rate: the window takes the clock's pacing, says that black frames
// need a faster screen it cannot see, plays on, and a display mode it cannot switch to is named.
TEST_F(PlayerWindow, SaysWhatAScreenOfUnknownRateCannotDo) {
    startPlayer({"--bfi", "--overlay", "--fullscreen", "--mode", "70"});
    std::string errors;
    waitUntil(
        [&] {
            errors = readFile(folder_ / "stderr");
            return errors.find("no black frames") != std::string::npos;
        },
        10s, 50ms);
    EXPECT_NE(errors.find("--bfi needs a screen of 140 Hz or faster"), std::string::npos) << errors;
    EXPECT_NE(errors.find("no mode of 70 Hz or faster"), std::string::npos) << errors;
    EXPECT_EQ(waitFor(pid_, 500ms), std::nullopt) << "the show did not play on";
    kill(pid_, SIGINT);
    ASSERT_TRUE(waitFor(pid_, 5s));
    pid_ = -1;
}

TEST(PlayerOptions, ModeNeedsFullscreen) {
    const Ran ran = runToEnd({.arguments = {RETRACE_BINARY, "play", "--mode", "70"}}, 20s);
    ASSERT_TRUE(ran.code);
    EXPECT_EQ(*ran.code, 2);
    EXPECT_NE(ran.errors.find("--fullscreen"), std::string::npos) << ran.errors;
}

TEST(PlayerWithoutDisplay, SaysSoInOneLineAndPointsToRender) {
    const Ran ran = runToEnd(
        {.arguments = {RETRACE_BINARY, "play"},
         .environment = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", "x11"}}},
        20s);
    ASSERT_TRUE(ran.code);
    EXPECT_EQ(*ran.code, 4);
    const std::string& text = ran.errors;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("retrace render"), std::string::npos) << text;
}

}  // namespace
