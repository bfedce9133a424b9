// What DOSBox 0.74 shows against what the virtual PC composes, pixel by pixel: screenshots
// (DOSBox's Ctrl+F5) of a text screen of all 256 characters, of a show at rest in mode 0x13
// (colour indices and palette), of the built-in show mid-scroll and of its end screen.
// DOSBox draws text mode with 8-dot characters, 640 x 400: the virtual PC's ninth dot
// column is dropped to compare. Needs dosbox, Xvfb and xdotool; skips where one is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/indexed_image.h"
#include "builtin/builtin_show.h"
#include "common/atomic_file.h"
#include "pc/text_font.h"
#include "pc/timing.h"
#include "pc/vga/compose_image.h"
#include "pc/vga/dac_colour.h"
#include "show_fixture.h"
#include "showfile/show_file.h"

namespace {

namespace fs = std::filesystem;

bool onPath(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Why DOSBox cannot run here, or empty when it can.
std::string dosBoxMissing() {
    for (const char* program : {"dosbox", "Xvfb", "xdotool"})
        if (!onPath(program)) return std::string(program) + " is not installed: no comparison with DOSBox";
    return {};
}

// A folder that DOSBox mounts as C:, with our DOS programs, the session's commands and the
// events at which tests/dos/dosbox_run.sh takes screenshots.
class DosBoxSession {
public:
    explicit DosBoxSession(const std::string& name)
        : dir_(fs::temp_directory_path() / ("retrace-dosbox-" + name + "-" + std::to_string(getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (const char* program : {"READY.COM", "WAITKEY.COM", "CHARS.COM"})
            fs::copy_file(fs::path(RETRACE_DOS_PROGRAMS) / program, dir_ / program);
    }
    ~DosBoxSession() { fs::remove_all(dir_); }

    void addShow(const showfile::ShowImage& show) { showfile::writeShowFile(dir_ / "SHOW.EXE", show); }

    // Runs the commands in DOSBox at `cycles`; true when every event happened.
    bool run(const std::vector<std::string>& commands, const std::vector<std::string>& events,
             const std::string& cycles = "max") {
        std::ofstream(dir_ / "commands") << join(commands);
        std::ofstream(dir_ / "events") << join(events);
        return std::system((std::string(RETRACE_DOSBOX_RUN) + " " + dir_.string() + " '" + cycles + "'").c_str()) == 0;
    }

    authoring::IndexedImage shot(const std::string& name) const {
        const fs::path file = dir_ / "shots" / (name + ".png");
        return authoring::readPng(readWholeFile(file), file.string());
    }

private:
    static std::string join(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        return text;
    }
    fs::path dir_;
};

uint32_t shotColour(const authoring::IndexedImage& shot, unsigned x, unsigned y) {
    const authoring::Rgb8& c = shot.palette.at(shot.pixels[size_t{y} * shot.width + x]);
    return uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | c.blue;
}

// The dots where a DOSBox screenshot differs from a composed image: a 320 x 200 shot against
// the even scan lines of mode 0x13's 400, a 640 x 400 one against text mode's 720 x 400
// without every ninth dot column. The count stops at `limit`.
unsigned differingDots(const authoring::IndexedImage& shot, const pc::ScanOutImage& image, unsigned limit = ~0u) {
    const bool text = image.width == pc::textScanWidth;
    EXPECT_EQ(shot.width, text ? 640u : 320u);
    EXPECT_EQ(shot.height, text ? 400u : 200u);
    if (shot.width != (text ? 640u : 320u) || shot.height != (text ? 400u : 200u)) return shot.width * shot.height;
    unsigned differing = 0;
    for (unsigned y = 0; y < shot.height; ++y) {
        const uint32_t* line = &image.pixels[size_t{text ? y : y * 2} * image.width];
        for (unsigned x = 0; x < shot.width; ++x)
            if (shotColour(shot, x, y) != line[text ? x / 8 * 9 + x % 8 : x] && ++differing >= limit) return limit;
    }
    return differing;
}

TEST(DosBoxAgreement, TextModeFontDotForDot) {
    if (const std::string missing = dosBoxMissing(); !missing.empty()) GTEST_SKIP() << missing;
    DosBoxSession session("font");
    ASSERT_TRUE(session.run({"CHARS", "READY FILLED", "WAITKEY"}, {"FILLED 0.5 1 space"}));
    const authoring::IndexedImage shot = session.shot("FILLED-1");

    // The same screen on the virtual PC: the characters in order, attribute 1 + the run of
    // 256 cells, the cursor switched off as CHARS.COM does through the BIOS.
    pc::VirtualPc pc;
    pc.biosSetVideoMode(0x03);
    for (unsigned cell = 0; cell < 2000; ++cell) {
        pc.memory().write8(pc::textMemoryLinear + cell * 2, static_cast<uint8_t>(cell));
        pc.memory().write8(pc::textMemoryLinear + cell * 2 + 1, static_cast<uint8_t>(cell / 256 + 1));
    }
    pc.vga().crtc.registers[0x0A] |= 0x20;
    EXPECT_EQ(differingDots(shot, pc.composeImage()), 0u);

    // The glyph rows of the first 256 cells (blue on black), where the fault shows.
    const pc::TextFont& font = pc::textFont();
    for (unsigned character = 0; character < 256; ++character) {
        for (unsigned row = 0; row < pc::fontGlyphRows; ++row) {
            uint8_t dots = 0;
            for (unsigned x = 0; x < 8; ++x)
                if (shotColour(shot, character % 80 * 8 + x, character / 80 * 16 + row) != 0) dots |= 0x80 >> x;
            EXPECT_EQ(int(font.glyphRow(static_cast<uint8_t>(character), row)), int(dots))
                << "character " << character << ", row " << row;
        }
    }
}

TEST(DosBoxAgreement, ShowAtRestInModeThirteenIndicesAndPalette) {
    if (const std::string missing = dosBoxMissing(); !missing.empty()) GTEST_SKIP() << missing;
    // The plain show at speed 0: every colour of its palette on screen, nothing moving.
    showfile::ShowImage show = fixture::plainShow();
    show.data().scrollSpeed = 0;
    DosBoxSession session("at-rest");
    session.addShow(show);
    ASSERT_TRUE(session.run({"READY STARTED", "SHOW"}, {"STARTED 3 1 Escape"}));
    const authoring::IndexedImage shot = session.shot("STARTED-1");

    const fixture::Run run = fixture::runShow(show, {.maxRetraces = 100});
    ASSERT_EQ(shot.pixels.size(), size_t{screenBytes});
    unsigned differingIndices = 0;
    for (unsigned i = 0; i < screenBytes; ++i) differingIndices += shot.pixels[i] != run.frameMemory()[i];
    EXPECT_EQ(differingIndices, 0u);
    ASSERT_EQ(shot.palette.size(), 256u);
    const uint8_t* dac = run.pc->vga().dac.entries.data();
    for (unsigned i = 0; i < 256; ++i) {
        const authoring::Rgb8 expected{pc::widenDacComponent(dac[i * 3]), pc::widenDacComponent(dac[i * 3 + 1]),
                                       pc::widenDacComponent(dac[i * 3 + 2])};
        EXPECT_EQ(shot.palette[i], expected) << "palette entry " << i;
    }
    EXPECT_EQ(differingDots(shot, run.pc->composeImage()), 0u);
}

// The built-in show in DOSBox: three screenshots while it scrolls, each one of the frames
// the virtual PC shows; then Esc, and two of the end screen, each equal to the end screen
// with the cursor at one phase of its blink or the other.
TEST(DosBoxAgreement, BuiltInShowMidScrollAndItsEndScreen) {
    if (const std::string missing = dosBoxMissing(); !missing.empty()) GTEST_SKIP() << missing;
    const showfile::ShowImage show = builtin::builtinShow();
    DosBoxSession session("built-in");
    session.addShow(show);
    ASSERT_TRUE(
        session.run({"READY STARTED", "SHOW", "READY ENDED", "WAITKEY"}, {"STARTED 4 3 Escape", "ENDED 0.5 2 space"}));

    std::vector<authoring::IndexedImage> scrolling;
    for (const char* name : {"STARTED-1", "STARTED-2", "STARTED-3"}) scrolling.push_back(session.shot(name));
    std::vector<unsigned> closest(scrolling.size(), ~0u);
    std::vector<uint64_t> closestRetrace(scrolling.size(), 0);
    fixture::RunOptions options;
    // DOSBox's startup and its pace under load vary; 36 seconds of show cover the shots.
    options.maxRetraces = 2500;
    options.keystrokesAt = {{2500, fixture::escKeystroke}};
    options.onRetrace = [&](pc::VirtualPc& machine, const pc::ScanOutImage& image) {
        if (machine.vga().mode != 0x13) return;
        for (size_t i = 0; i < scrolling.size(); ++i) {
            if (closest[i] == 0) continue;
            const unsigned differing = differingDots(scrolling[i], image, closest[i]);
            if (differing < closest[i]) {
                closest[i] = differing;
                closestRetrace[i] = image.retrace;
            }
        }
    };
    const fixture::Run run = fixture::runShow(show, options);
    for (size_t i = 0; i < scrolling.size(); ++i)
        EXPECT_EQ(closest[i], 0u) << "screenshot " << i + 1 << ": closest frame at retrace " << closestRetrace[i];

    // The end screen as the virtual PC leaves it, with the exit message written over it.
    const fixture::Run ended =
        fixture::runShow(show, {.maxRetraces = 3000, .keystrokesAt = {{300, fixture::escKeystroke}}});
    ASSERT_EQ(ended.pc->vga().mode, 0x03);
    pc::ScanOutImage cursorOn, cursorOff;
    pc::composeTextImage(ended.pc->memory(), ended.pc->vga(), 0, cursorOn);
    pc::composeTextImage(ended.pc->memory(), ended.pc->vga(), 8, cursorOff);
    ASSERT_NE(cursorOn.pixels, cursorOff.pixels) << "the cursor blinks";
    for (const char* name : {"ENDED-1", "ENDED-2"}) {
        const authoring::IndexedImage shot = session.shot(name);
        EXPECT_EQ(std::min(differingDots(shot, cursorOn), differingDots(shot, cursorOff)), 0u) << name;
    }
}

// An exit message of escape sequences, as DOSBox's console obeys them and the virtual PC's
// does under --ansi-sys: the screen cleared, bright yellow on blue, a blinking character, a
// move to row 5, column 10. Two screenshots of the end screen, each equal to one phase of the
// cursor's blink and the character's.
TEST(DosBoxAgreement, ExitMessageOfEscapeSequencesAsAnsiSysObeysIt) {
    if (const std::string missing = dosBoxMissing(); !missing.empty()) GTEST_SKIP() << missing;
    showfile::ShowImage show = builtin::builtinShow();
    constexpr char message[] = "\x1b[2J\x1b[1;33;44mBye\x1b[5m!\x1b[0m\x1b[5;10Hretrace\r\n$";
    static_assert(sizeof message <= sizeof show.data().exitMessage);
    std::memcpy(show.data().exitMessage, message, sizeof message);
    DosBoxSession session("ansi");
    session.addShow(show);
    ASSERT_TRUE(
        session.run({"READY STARTED", "SHOW", "READY ENDED", "WAITKEY"}, {"STARTED 1 1 Escape", "ENDED 0.5 2 space"}));

    fixture::RunOptions options{.maxRetraces = 3000, .keystrokesAt = {{300, fixture::escKeystroke}}};
    options.settings.ansiSys = true;
    const fixture::Run ended = fixture::runShow(show, options);
    ASSERT_EQ(ended.pc->vga().mode, 0x03);
    std::vector<pc::ScanOutImage> phases(4);
    for (unsigned phase = 0; phase < 4; ++phase)
        pc::composeTextImage(ended.pc->memory(), ended.pc->vga(), phase * 8, phases[phase]);
    ASSERT_NE(phases[0].pixels, phases[2].pixels) << "the character blinks";
    for (const char* name : {"ENDED-1", "ENDED-2"}) {
        const authoring::IndexedImage shot = session.shot(name);
        unsigned closest = ~0u;
        for (const pc::ScanOutImage& phase : phases) closest = std::min(closest, differingDots(shot, phase));
        EXPECT_EQ(closest, 0u) << name;
    }
}

}  // namespace
