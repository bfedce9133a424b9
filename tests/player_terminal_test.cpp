// retrace play in a terminal: tmux, as a real terminal, runs it in a pane of a set size
// with no display to open a window on. What the pane shows is checked cell by cell against
// the show's images as `retrace render` writes them, keys are typed into it, and the
// terminal is checked to be given back as it was, whichever way the run ends.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "builtin/builtin_show.h"
#include "child_process.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;
using namespace child_process;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// tmux's own server on a socket of its own, one session with one pane.
class TmuxPane {
public:
    TmuxPane(unsigned columns, unsigned rows, const std::string& command) {
        static std::atomic<int> count = 0;
        socket_ = "retrace-test-" + std::to_string(getpid()) + "-" + std::to_string(++count);
        tmux({"new-session", "-d", "-s", "play", "-x", std::to_string(columns), "-y", std::to_string(rows), command});
    }
    ~TmuxPane() { tmux({"kill-server"}); }

    std::string tmux(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
        return runForOutput({.arguments = std::move(arguments), .environment = {{"TERM", "xterm-256color"}}}, 10s);
    }
    std::string capture(bool escapes) const {
        return escapes ? tmux({"capture-pane", "-p", "-e", "-t", "play"}) : tmux({"capture-pane", "-p", "-t", "play"});
    }
    // A pane or window property (#{alternate_on}, #{cursor_flag}).
    std::string property(const std::string& format) const {
        std::string value = tmux({"display-message", "-p", "-t", "play", format});
        while (!value.empty() && value.back() == '\n') value.pop_back();
        return value;
    }
    void keys(std::vector<std::string> names) const {
        names.insert(names.begin(), {"send-keys", "-t", "play"});
        tmux(std::move(names));
    }
    void resize(unsigned columns, unsigned rows) const {
        tmux({"resize-window", "-t", "play", "-x", std::to_string(columns), "-y", std::to_string(rows)});
    }

private:
    std::string socket_;
};

// One cell as the pane holds it: the colours of its upper and lower half.
struct HalfBlockCell {
    uint32_t top = 0, bottom = 0;
    bool operator==(const HalfBlockCell&) const = default;
};

// capture-pane -e: SGR sequences for the colours, then the characters. tmux leaves out the
// blanks at the end of a row, which are black here: rows are filled up to `columns`.
std::vector<std::vector<HalfBlockCell>> parseCapture(const std::string& text, unsigned columns) {
    std::vector<std::vector<HalfBlockCell>> rows;
    std::istringstream lines(text);
    uint32_t foreground = 0, background = 0;
    for (std::string line; std::getline(lines, line);) {
        std::vector<HalfBlockCell>& row = rows.emplace_back();
        for (size_t i = 0; i < line.size();) {
            if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
                const size_t end = line.find('m', i);
                std::vector<unsigned> numbers;
                std::stringstream fields(line.substr(i + 2, end - i - 2));
                for (std::string field; std::getline(fields, field, ';');)
                    numbers.push_back(field.empty() ? 0 : std::stoul(field));
                if (numbers.empty()) numbers.push_back(0);
                for (size_t n = 0; n < numbers.size(); ++n) {
                    if ((numbers[n] == 38 || numbers[n] == 48) && n + 4 < numbers.size() && numbers[n + 1] == 2) {
                        (numbers[n] == 38 ? foreground : background) =
                            numbers[n + 2] << 16 | numbers[n + 3] << 8 | numbers[n + 4];
                        n += 4;
                    } else if (numbers[n] == 0) {
                        foreground = background = 0;
                    } else if (numbers[n] == 49) {
                        background = 0;
                    }
                }
                i = end + 1;
            } else if (line.compare(i, 3, "\u2580") == 0) {
                row.push_back({foreground, background});
                i += 3;
            } else if (line.compare(i, 3, "\u2584") == 0) {
                row.push_back({background, foreground});
                i += 3;
            } else if (line.compare(i, 3, "\u2588") == 0) {
                row.push_back({foreground, foreground});
                i += 3;
            } else {
                row.push_back({background, background});
                const auto c = static_cast<unsigned char>(line[i]);
                i += c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            }
        }
        if (row.size() < columns) row.resize(columns);
    }
    return rows;
}

// The cells of a capture drawn in some colour, half or whole.
size_t cellsInColour(const std::vector<std::vector<HalfBlockCell>>& rows) {
    size_t drawn = 0;
    for (const auto& row : rows)
        drawn +=
            std::count_if(row.begin(), row.end(), [](const HalfBlockCell& cell) { return cell.top | cell.bottom; });
    return drawn;
}

struct RgbImage {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(unsigned x, unsigned y) const {
        const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        return uint32_t{p[0]} << 16 | p[1] << 8 | p[2];
    }
};

RgbImage readPng(const fs::path& file) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    RgbImage image;
    if (!png_image_begin_read_from_file(&png, file.c_str())) return image;
    png.format = PNG_FORMAT_RGB;
    image.rgb.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr)) return RgbImage{};
    image.width = png.width;
    image.height = png.height;
    return image;
}

// The share of the frame's half-cell pixels that show one of the dots they cover, as
// nearest-pixel scaling does.
double matchingShare(const std::vector<std::vector<HalfBlockCell>>& cells, const RgbImage& image, unsigned left,
                     unsigned width, unsigned height) {
    size_t matching = 0;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const unsigned x0 = x * image.width / width, x1 = (x + 1) * image.width / width;
            const unsigned y0 = y * image.height / height, y1 = (y + 1) * image.height / height;
            const HalfBlockCell& cell = cells.at(y / 2).at(left + x);
            const uint32_t shown = y % 2 ? cell.bottom : cell.top;
            bool found = false;
            for (unsigned sy = y0; sy < y1 && !found; ++sy)
                for (unsigned sx = x0; sx < x1 && !found; ++sx) found = image.at(sx, sy) == shown;
            matching += found;
        }
    return double(matching) / (width * height);
}

class PlayerTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!onPath("tmux")) GTEST_SKIP() << "tmux is not installed (scripts/setup.sh installs it)";
        folder_ = fs::temp_directory_path() / ("retrace-terminal-" + std::to_string(getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        pane_.reset();
        if (!folder_.empty()) fs::remove_all(folder_);
    }

    // The player in a pane, with no display to open a window on: it chooses the terminal by
    // itself. The shell around it notes the terminal's mode before and after, and the exit code.
    void startPlayer(unsigned columns, unsigned rows) {
        const std::string f = folder_.string();
        const std::string command =
            "ulimit -c 0; stty -g > " + f + "/mode-before; echo before the show; " +
            "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0 " + RETRACE_BINARY +
            " play; echo $? > " + f + "/code.tmp; stty -g > " + f + "/mode-after; mv " + f + "/code.tmp " + f +
            "/code; exec sleep 600";
        started_ = Clock::now();
        pane_.emplace(columns, rows, command);
    }

    // Waits until the pane shows the text, up to the timeout.
    bool waitForText(const std::string& text, std::chrono::seconds timeout) const {
        return waitUntil([&] { return pane_->capture(false).find(text) != std::string::npos; }, timeout, 100ms);
    }
    bool waitForAlternateScreen(std::chrono::seconds timeout) const {
        return waitUntil([&] { return pane_->property("#{alternate_on}") == "1"; }, timeout, 100ms);
    }
    std::optional<int> waitForExit(std::chrono::milliseconds timeout) const {
        if (!waitUntil([&] { return fs::exists(folder_ / "code"); }, timeout, 100ms)) return std::nullopt;
        return std::stoi(readFile(folder_ / "code"));
    }
    void expectTerminalGivenBack() const {
        EXPECT_EQ(readFile(folder_ / "mode-after"), readFile(folder_ / "mode-before")) << "the terminal's mode";
        EXPECT_EQ(pane_->property("#{alternate_on}"), "0") << "still on the alternate screen";
        EXPECT_EQ(pane_->property("#{cursor_flag}"), "1") << "the cursor is still hidden";
    }
    // The pid of the player, the pane shell's child.
    pid_t playerPid() const {
        const std::string shell = pane_->property("#{pane_pid}");
        std::istringstream children(readFile("/proc/" + shell + "/task/" + shell + "/children"));
        pid_t pid = -1;
        children >> pid;
        return pid;
    }

    fs::path folder_;
    std::optional<TmuxPane> pane_;
    Clock::time_point started_;
};

TEST_F(PlayerTerminal, ShowsTheShowInHalfBlocksAsRenderDrawsItAndEndsOnEsc) {
    startPlayer(160, 50);
    // The pre-show fade passes in a few retraces at the BIOS's own pace, too quickly to catch
    // the DOS prompt as text here; the picture in half blocks follows it.
    ASSERT_TRUE(waitForText("\u2580", 30s) || waitForText("\u2584", 1s)) << pane_->capture(false);
    // The opening over: nearly every cell of the 4:3 frame (133 columns, 50 rows) in colour.
    constexpr size_t pictureCells = 133 * 50 * 9 / 10;
    ASSERT_TRUE(
        waitUntil([&] { return cellsInColour(parseCapture(pane_->capture(true), 160)) >= pictureCells; }, 30s, 100ms))
        << "the picture is not there: " << pane_->capture(false);
    // tmux may take a capture while it is part way through a frame's write, so three
    // captures of three moments of the show are compared, and the best of them counts.
    std::vector<decltype(parseCapture(pane_->capture(true), 160))> captures;
    for (int i = 0; i < 3; ++i) {
        decltype(captures)::value_type capture;
        ASSERT_TRUE(waitUntil(
            [&] {
                capture = parseCapture(pane_->capture(true), 160);
                return captures.empty() || capture != captures.back();
            },
            10s))
            << "the show stands still";
        ASSERT_GE(capture.size(), 50u);
        captures.push_back(std::move(capture));
    }
    const auto& cells = captures.front();
    const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();

    // tmux's cells are twice as tall as wide: the 4:3 frame is 133 x 100 half-cell
    // pixels, centred, black either side.
    constexpr unsigned left = 13, width = 133, height = 100;
    for (unsigned row = 0; row < 50; ++row) {
        ASSERT_EQ(cells[row].size(), 160u) << "row " << row;
        for (unsigned column : {0u, left - 1, left + width, 159u})
            EXPECT_EQ(cells[row][column].top | cells[row][column].bottom, 0u) << "border at " << column << "," << row;
    }

    // Some retrace since the start shows exactly that: find it among the rendered images.
    const unsigned retraces = static_cast<unsigned>(seconds * 70.1) + 35;
    runForOutput({.arguments = {RETRACE_BINARY, "render", "--frames", std::to_string(retraces), "-o",
                                (folder_ / "frames").string()}},
                 120s);
    double best = 0;
    unsigned bestRetrace = 0;
    for (unsigned retrace = 1; retrace <= retraces; ++retrace) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06u.png", retrace);
        const RgbImage image = readPng(folder_ / "frames" / name);
        if (image.width != 320) continue;
        for (const auto& capture : captures) {
            const double share = matchingShare(capture, image, left, width, height);
            if (share > best) best = share, bestRetrace = retrace;
        }
    }
    EXPECT_GE(best, 0.97) << "best match at retrace " << bestRetrace << " of " << retraces;

    // Letters and Space are swallowed; Esc ends the show with the end screen and message.
    pane_->keys({"a", "Space", "A"});
    EXPECT_EQ(waitForExit(2s), std::nullopt) << "a key other than Esc, + or - ended the show";
    pane_->keys({"Escape"});
    const std::optional<int> code = waitForExit(30s);
    ASSERT_TRUE(code) << "Esc did not end the show: " << pane_->capture(false);
    EXPECT_EQ(*code, 0);
    expectTerminalGivenBack();

    const std::string screen = pane_->capture(false);
    const showfile::ShowImage show = builtin::builtinShow();
    const ShowData& data = show.data();
    std::string message;
    for (const uint8_t* c = data.exitMessage; *c != '$'; ++c) message += static_cast<char>(*c);
    message = message.substr(0, message.find_first_of("\r\n"));
    EXPECT_NE(screen.find(message), std::string::npos) << screen;
    EXPECT_NE(screen.find("a self-running VGA show"), std::string::npos) << screen;
}

TEST_F(PlayerTerminal, ARedrawFollowsEachResize) {
    startPlayer(160, 50);
    ASSERT_TRUE(waitForText("\u2580", 30s) || waitForText("\u2584", 1s)) << "no half blocks: " << pane_->capture(false);
    struct Case {
        unsigned columns, rows;
        // The frame as 4:3 in cells twice as tall as wide: columns from left to right.
        unsigned left, right;
    };
    for (const Case c : {Case{100, 30, 10, 89}, Case{120, 40, 6, 112}}) {
        pane_->resize(c.columns, c.rows);
        // The columns and rows drawn in colour, once the pane holds the new size.
        unsigned first = c.columns, last = 0, rowsDrawn = 0;
        const auto measure = [&] {
            const auto cells = parseCapture(pane_->capture(true), c.columns);
            first = c.columns, last = 0, rowsDrawn = 0;
            if (cells.size() < c.rows) return;
            for (unsigned row = 0; row < c.rows; ++row) {
                bool drawn = false;
                for (unsigned column = 0; column < cells[row].size(); ++column)
                    if (cells[row][column].top | cells[row][column].bottom) {
                        first = std::min(first, column), last = std::max(last, column), drawn = true;
                    }
                rowsDrawn += drawn;
            }
        };
        waitUntil(
            [&] {
                measure();
                return first == c.left && last == c.right && rowsDrawn == c.rows;
            },
            10s, 100ms);
        EXPECT_EQ(first, c.left) << c.columns << " x " << c.rows;
        EXPECT_EQ(last, c.right) << c.columns << " x " << c.rows;
        EXPECT_EQ(rowsDrawn, c.rows) << c.columns << " x " << c.rows;
    }
}

TEST_F(PlayerTerminal, TheTerminalIsGivenBackHoweverTheRunEnds) {
    struct Case {
        const char* name;
        int signal;  // 0: Ctrl-C typed
        int code;
        const char* said;
    };
    const Case cases[] = {
        {"Ctrl-C", 0, 130, "retrace: interrupted"},
        {"a crash", SIGSEGV, 128 + SIGSEGV, nullptr},
        {"a hang-up", SIGHUP, 128 + SIGHUP, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(folder_ / "code");
        startPlayer(100, 40);
        ASSERT_TRUE(waitForAlternateScreen(30s)) << "the player did not take the terminal";
        if (c.signal == 0) {
            pane_->keys({"C-c"});
        } else {
            const pid_t pid = playerPid();
            ASSERT_GT(pid, 0);
            kill(pid, c.signal);
        }
        const std::optional<int> code = waitForExit(10s);
        ASSERT_TRUE(code) << "still running";
        EXPECT_EQ(*code, c.code);
        expectTerminalGivenBack();
        const std::string screen = pane_->capture(false);
        EXPECT_NE(screen.find("before the show"), std::string::npos) << "the screen before is gone:\n" << screen;
        if (c.said) {
            EXPECT_NE(screen.find(c.said), std::string::npos) << screen;
        }
        pane_.reset();
    }
}

// Stopped, the player gives the terminal back to the shell; brought back with fg, it takes
// it again and draws the whole picture, not only what changed while it was stopped. The
// shell is an interactive one, as job control needs: the kernel drops a stop for a process
// group that no shell could continue.
TEST_F(PlayerTerminal, AStopGivesTheTerminalBackAndFgTakesItAgain) {
    const std::string f = folder_.string();
    pane_.emplace(100, 40, "env PS1='$ ' bash --norc --noprofile -i");
    ASSERT_TRUE(waitForText("$", 10s)) << pane_->capture(false);
    // The player alone on its line: a stopped job lets the rest of a line run.
    pane_->keys({"ulimit -c 0; stty -g > " + f + "/mode-before; env -u DISPLAY -u WAYLAND_DISPLAY " +
                     "SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0 " + RETRACE_BINARY + " play",
                 "Enter"});
    ASSERT_TRUE(waitForAlternateScreen(30s)) << "the player did not take the terminal";
    ASSERT_TRUE(waitForText("\u2580", 30s) || waitForText("\u2584", 1s)) << pane_->capture(false);
    // Cells drawn in colour. 100 columns at 4:3 in cells twice as tall as wide: 75 pixel
    // rows in 38 cells, nearly all of them in colour once the opening wipe is over.
    const auto cellsDrawn = [&] { return cellsInColour(parseCapture(pane_->capture(true), 100)); };
    const size_t pictureCells = 100 * 38 * 9 / 10;
    waitUntil([&] { return cellsDrawn() >= pictureCells; }, 30s, 100ms);
    ASSERT_GE(cellsDrawn(), pictureCells) << "the picture is not there: " << pane_->capture(false);
    const pid_t pid = playerPid();
    ASSERT_GT(pid, 0);
    const auto state = [&] {
        const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t end = stat.rfind(')');
        return end == std::string::npos || end + 2 >= stat.size() ? '?' : stat[end + 2];
    };
    kill(pid, SIGTSTP);
    waitUntil([&] { return state() == 'T'; }, 10s);
    ASSERT_EQ(state(), 'T') << "not stopped";
    ASSERT_TRUE(waitForText("Stopped", 10s)) << "the shell did not get the terminal: " << pane_->capture(false);
    EXPECT_EQ(pane_->property("#{alternate_on}"), "0") << "the alternate screen while stopped";
    EXPECT_EQ(pane_->property("#{cursor_flag}"), "1") << "the cursor hidden while stopped";

    pane_->keys({"fg", "Enter"});
    ASSERT_TRUE(waitForAlternateScreen(10s)) << "the terminal was not taken again";
    // The alternate screen comes back blank: the whole picture drawn again, the parts that
    // never change with it.
    waitUntil([&] { return cellsDrawn() >= pictureCells; }, 10s, 100ms);
    EXPECT_GE(cellsDrawn(), pictureCells) << "not redrawn whole: " << pane_->capture(false);
    pane_->keys({"C-c"});
    pane_->keys({"echo $? > " + f + "/code.tmp; stty -g > " + f + "/mode-after; mv " + f + "/code.tmp " + f + "/code",
                 "Enter"});
    const std::optional<int> code = waitForExit(10s);
    ASSERT_TRUE(code) << "still running";
    EXPECT_EQ(*code, 130);
    expectTerminalGivenBack();
}

TEST(PlayerTerminalWithoutTerminal, SaysSoInOneLine) {
    const Ran ran = runToEnd({.arguments = {RETRACE_BINARY, "play", "--terminal"}}, 20s);
    ASSERT_TRUE(ran.code);
    EXPECT_EQ(*ran.code, 4);
    const std::string& text = ran.errors;
    EXPECT_EQ(text, "retrace: cannot play in the terminal: standard output is not a terminal\n");
}

}  // namespace
