// The show page in headless Chromium, opened from file://: it plays the built-in show, and
// it with other effects, with no console error, its canvas holds exactly the image the host computes at the same
// retrace, A and Space leave the show running, and Esc ends it with the end screen and the
// exit message. The page's run is replayed on the host with its keys at the retraces they
// reached the page's PC, so every picture must match to the pixel.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/project.h"
#include "authoring_project_fixture.h"
#include "builtin/builtin_show.h"
#include "display/presentation_schedule.h"
#include "frontend/key_delivery.h"
#include "machine/host/host_machine.h"
#include "music_fixture.h"
#include "render/sound_writer.h"
#include "render/text_screen.h"
#include "show_fixture.h"
#include "synth/opl_synth.h"
#include "web/show_page.h"
#include "web_page_fixture.h"

namespace {

namespace fs = std::filesystem;

struct PageCanvas {
    uint64_t retrace = 0;
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint8_t> rgba;
};

struct DeliveredKey {
    uint64_t retrace;
    uint16_t key;
    bool pressed;
};

struct PageReport {
    double firstPictureMs = -1;
    double displayedWidth = 0;
    double displayedHeight = 0;
    std::string imageRendering;
    int runningAfterKeys = -1;
    int runEnd = -1;
    int exitCode = -1;
    int playAgainShown = -1;
    int hiddenWhileBehind = -1;
    int retracesOverHiddenTime = -1;
    int playedAgain = -1;
    int refreshHertz = -1;
    std::string pacing;
    int blackFramesWanted = -1;
    int blackFrames = -1;
    // The CRT look's canvas: its size, the size shown, the mean green of the rows on the scan
    // lines' centres and between them, and whether the sharp canvas was hidden meanwhile.
    double crtWidth = 0, crtHeight = 0, crtShownWidth = 0, crtShownHeight = 0;
    double crtCentres = -1, crtGaps = -1;
    int sharpHidden = -1;
    int sharpAgain = -1;
    int muteShown = -1;
    PageCanvas frame;
    PageCanvas end;
    PageCanvas blink;  // the end screen again, once the cursor changed
    std::vector<DeliveredKey> keys;
    std::vector<std::string> consoleErrors;
    // With music: the overlay, the retraces that passed under it, the keys the gesture
    // delivered, the AudioWorklet's samples from a sample of the show's clock on and the
    // writes that reached it late, and the sound's largest offset from the pictures.
    int overlayShown = -1;
    std::string overlayText;
    int retracesUnderOverlay = -1;
    int overlayAfterEsc = -1;
    int gestureKeys = -1;
    int64_t musicFrom = -1;
    int musicLate = -1;
    std::vector<int16_t> music;
    double musicOffsetMs = -1;
    double musicOffsetAfterHiddenMs = -1;
    // Two seconds of a busy main thread: the animation frames and retraces meanwhile, the
    // audio frames left silent and the writes that came late; the offset after.
    int busyFrames = -1, busyRetraces = -1, busyStarved = -1, busyLate = -1;
    double musicOffsetAfterBusyMs = -1;
};

std::vector<uint8_t> readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

PageReport readReport(const fs::path& dir) {
    PageReport report;
    std::ifstream in(dir / "report.txt");
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        if (name == "first-picture-ms") fields >> report.firstPictureMs;
        if (name == "displayed") fields >> report.displayedWidth >> report.displayedHeight >> report.imageRendering;
        if (name == "running-after-keys") fields >> report.runningAfterKeys;
        if (name == "run-end") fields >> report.runEnd >> report.exitCode;
        if (name == "play-again-shown") fields >> report.playAgainShown;
        if (name == "hidden-while-behind") fields >> report.hiddenWhileBehind;
        if (name == "retraces-over-hidden-time") fields >> report.retracesOverHiddenTime;
        if (name == "played-again") fields >> report.playedAgain;
        if (name == "black-frames") fields >> report.blackFramesWanted >> report.blackFrames;
        if (name == "crt-look")
            fields >> report.crtWidth >> report.crtHeight >> report.crtShownWidth >> report.crtShownHeight >>
                report.crtCentres >> report.crtGaps >> report.sharpHidden;
        if (name == "sharp-again") fields >> report.sharpAgain;
        if (name == "mute-shown") fields >> report.muteShown;
        if (name == "pacing") {
            fields >> report.refreshHertz;
            std::getline(fields >> std::ws, report.pacing);
        }
        if (name == "frame" || name == "end" || name == "blink") {
            PageCanvas& canvas = name == "frame" ? report.frame : name == "end" ? report.end : report.blink;
            fields >> canvas.retrace >> canvas.width >> canvas.height;
            canvas.rgba = readBytes(dir / (name + ".rgba"));
        }
        if (name == "key") {
            DeliveredKey key{};
            unsigned code = 0;
            int pressed = 0;
            fields >> key.retrace >> code >> pressed;
            key.key = static_cast<uint16_t>(code);
            key.pressed = pressed != 0;
            report.keys.push_back(key);
        }
        if (name == "console-error") report.consoleErrors.push_back(line);
        if (name == "overlay") {
            fields >> report.overlayShown;
            std::getline(fields >> std::ws, report.overlayText);
        }
        if (name == "retraces-under-overlay") fields >> report.retracesUnderOverlay;
        if (name == "gesture-keys") fields >> report.gestureKeys;
        if (name == "overlay-after-esc") fields >> report.overlayAfterEsc;
        if (name == "music-offset-ms") fields >> report.musicOffsetMs;
        if (name == "music-offset-after-hidden-ms") fields >> report.musicOffsetAfterHiddenMs;
        if (name == "music-offset-after-busy-ms") fields >> report.musicOffsetAfterBusyMs;
        if (name == "busy") fields >> report.busyFrames >> report.busyRetraces >> report.busyStarved >> report.busyLate;
        if (name == "music-samples") {
            size_t count = 0;
            fields >> report.musicFrom >> count >> report.musicLate;
            const std::vector<uint8_t> bytes = readBytes(dir / "music.raw");
            for (size_t i = 0; i + 1 < bytes.size(); i += 2)
                report.music.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
        }
    }
    return report;
}

// 0x00RRGGBB to the canvas's R, G, B, A bytes.
std::vector<uint8_t> asRgba(const pc::ScanOutImage& image) {
    std::vector<uint8_t> rgba;
    rgba.reserve(image.pixels.size() * 4);
    for (const uint32_t pixel : image.pixels) {
        rgba.push_back(static_cast<uint8_t>(pixel >> 16));
        rgba.push_back(static_cast<uint8_t>(pixel >> 8));
        rgba.push_back(static_cast<uint8_t>(pixel));
        rgba.push_back(255);
    }
    return rgba;
}

size_t differingPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return SIZE_MAX;
    size_t count = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        if (a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2]) ++count;
    return count;
}

std::vector<uint8_t> fromBase64(std::string_view text) {
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* at = std::strchr(digits, c);
        if (c == 0 || c == '=' || !at) continue;
        bits = bits << 6 | static_cast<uint32_t>(at - digits);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<uint8_t>(bits >> count));
        }
    }
    return bytes;
}

TEST(WebPage, HoldsTheLoadImageDeflatedAndTheTitleEscaped) {
    if (!web::hasShowPagePlayer()) GTEST_SKIP() << "retrace was built without emscripten: no web page player";
    const showfile::ShowImage show = builtin::builtinShow();
    const std::string page = web::showPage(show.image, "<b>Tom & \"Jerry\"</b>");
    EXPECT_NE(page.find("<title>&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt;</title>"), std::string::npos);
    EXPECT_EQ(page.find("<b>Tom"), std::string::npos);
    EXPECT_EQ(page.find("@RETRACE_"), std::string::npos) << "a marker of the template left unfilled";

    const std::string opening = "id=\"show-image\">";
    const size_t start = page.find(opening) + opening.size();
    ASSERT_NE(start, std::string::npos + opening.size());
    const std::vector<uint8_t> packed = fromBase64(std::string_view(page).substr(start, page.find('<', start) - start));
    std::vector<uint8_t> image(show.image.size() + 1);
    uLongf size = image.size();
    ASSERT_EQ(uncompress(image.data(), &size, packed.data(), packed.size()), Z_OK);
    image.resize(size);
    EXPECT_EQ(image, show.image);
}

// A page with a dense three-minute tune (15 notes a second over eight voices and the drums)
// stays one file of at most 600 KB.
TEST(WebPage, WithAThreeMinuteTuneStaysWithin600KB) {
    if (!web::hasShowPagePlayer()) GTEST_SKIP() << "retrace was built without emscripten: no web page player";
    showfile::ShowImage show = builtin::builtinShow();
    show.music.clear();
    const size_t silent = web::showPage(show.runnableImage(), "show").size();
    authoring::MemoryFiles files = fixture::smallProject(std::string(fixture::smallProjectBase) +
                                                         "[music]\nfile = \"tune.mid\"\nbank = \"bank.op2\"\n");
    files.files["bank.op2"] = fixture::genmidiBank();
    files.files["tune.mid"] = fixture::denseGeneralMidiTune(2700, 180);
    show.music = authoring::buildProject(files).show.music;
    const size_t withTune = web::showPage(show.runnableImage(), "show").size();
    EXPECT_GT(withTune, silent);
    EXPECT_LE(withTune, 600u * 1024) << silent << " bytes without the tune";
    RecordProperty("page bytes without music", std::to_string(silent));
    RecordProperty("page bytes with a three-minute tune", std::to_string(withTune));
}

struct PageShow {
    const char* name;
    // The built-in show, or it with other effects: the slide and the fades take the page
    // through other paths of the core (split-screen line compare, DAC block loads).
    uint8_t preEffect = 0;
    uint8_t openEffect = 0;
    uint8_t closeEffect = 0;
    // With a tune: the page waits for a gesture, then plays it in its AudioWorklet.
    bool music = false;
};

// A tune of many notes across programs, for the show with music.
std::vector<uint8_t> musicBlock() {
    authoring::MemoryFiles files = fixture::smallProject(std::string(fixture::smallProjectBase) +
                                                         "[music]\nfile = \"tune.mid\"\nbank = \"bank.op2\"\n");
    files.files["bank.op2"] = fixture::genmidiBank();
    files.files["tune.mid"] = fixture::denseGeneralMidiTune(400, 30);
    return authoring::buildProject(files).show.music;
}

// The host's synthesis of the run's writes, each at the 48 kHz sample its dot rounds to, as
// the page hands them to its AudioWorklet: `count` samples from sample `from`.
std::vector<int16_t> hostMusic(const std::vector<pc::OplWrite>& writes, int64_t from, size_t count) {
    auto chip = std::make_unique<synth::OplSynth>();
    std::vector<int16_t> samples;
    size_t next = 0;
    for (int64_t n = 0; n < from + static_cast<int64_t>(count); ++n) {
        for (; next < writes.size() && render::sampleAtDot(static_cast<int64_t>(writes[next].dot)) <= n; ++next)
            chip->write(writes[next].index, writes[next].value);
        const int16_t sample = chip->nextSample();
        if (n >= from) samples.push_back(sample);
    }
    return samples;
}

class WebPagePlays : public testing::TestWithParam<PageShow> {};

TEST_P(WebPagePlays, InChromiumAsOnTheHost) {
    if (const std::string reason = fixture::browserTestSkipReason(); !reason.empty()) GTEST_SKIP() << reason;

    const fs::path dir =
        fs::path(testing::TempDir()) / ("web_page_" + std::string(GetParam().name) + "_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The built-in show's picture and script, silent unless the case gives it a tune: a page
    // with music waits for a gesture, which the music case works through.
    showfile::ShowImage show = builtin::builtinShow();
    show.music = GetParam().music ? musicBlock() : std::vector<uint8_t>{};
    if (GetParam().openEffect != 0) {
        show.data().preEffect = GetParam().preEffect;
        show.data().openEffect = GetParam().openEffect;
        show.data().closeEffect = GetParam().closeEffect;
    }
    const std::string source = (dir / "show.exe").string();
    showfile::writeShowFile(source, show);
    const std::string exportCommand =
        std::string(RETRACE_BINARY) + " export '" + source + "' -o '" + (dir / "show.html").string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(exportCommand.c_str()), 0);

    const std::string command = "node " RETRACE_SOURCE_DIR "/tests/web/page_check.js '" + fixture::chromiumPath() + "' '" +
                                (dir / "show.html").string() + "' '" + dir.string() + "' 2>'" +
                                (dir / "client.log").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << "the page check failed; see " << (dir / "client.log");
    const PageReport page = readReport(dir);

    EXPECT_TRUE(page.consoleErrors.empty()) << page.consoleErrors.front();
    // Only a show with music waits for a gesture; the prompt stands still under the overlay.
    EXPECT_EQ(page.overlayShown, GetParam().music ? 1 : 0);
    if (GetParam().music) {
        EXPECT_EQ(page.overlayText, "Click or press a key to start");
        EXPECT_EQ(page.retracesUnderOverlay, 0);
        EXPECT_EQ(page.overlayAfterEsc, 1) << "Esc, which browsers take for no gesture, started the show";
        EXPECT_EQ(page.gestureKeys, 0) << "the gesture's Esc reached the PC";
        EXPECT_EQ(page.musicLate, 0) << "writes reached the AudioWorklet after their samples";
        EXPECT_LE(page.musicOffsetMs, 20) << "the sound's offset from the pictures";
        EXPECT_LE(page.musicOffsetAfterHiddenMs, 20) << "after two seconds in a background tab";
        // Busy, the page drops pictures (fewer animation frames than retraces) and keeps its
        // clock, and its sound goes on without a silent frame (writes may come late).
        EXPECT_LT(page.busyFrames, page.busyRetraces);
        EXPECT_GT(page.busyRetraces, 120) << "the clock kept its 70 retraces a second";
        EXPECT_EQ(page.busyStarved, 0) << "audio frames left silent; " << page.busyLate << " writes late";
        EXPECT_LE(page.musicOffsetAfterBusyMs, 20) << "after two busy seconds";
    }
    EXPECT_GE(page.firstPictureMs, 0);
    EXPECT_EQ(page.imageRendering, "pixelated");
    EXPECT_EQ(page.muteShown, GetParam().music ? 1 : 0) << "the sound button only for a show with music";
    // 4:3, and a whole multiple of 200 lines high in the 1280 x 960 window.
    EXPECT_NEAR(page.displayedWidth * 3, page.displayedHeight * 4, 4);
    EXPECT_EQ(static_cast<int>(page.displayedHeight) % 200, 0);
    // The first frames back in front after two seconds behind: racing to catch up would
    // take some 140 retraces at once.
    EXPECT_EQ(page.hiddenWhileBehind, 1);
    // The page measured its animation frames' rate and paced them by the window's rule.
    ASSERT_GT(page.refreshHertz, 0);
    const display::PacingChoice choice =
        display::choosePacing(display::SyncRequest::Auto, {static_cast<uint64_t>(page.refreshHertz)}, false);
    EXPECT_EQ(page.pacing, choice.pacing == display::Pacing::Exact
                               ? "exact x" + std::to_string(choice.refreshesPerRetrace)
                               : std::string("clock"))
        << page.refreshHertz << " Hz";
    EXPECT_EQ(page.blackFramesWanted, 1);
    // The CRT look at the size it is shown, with darker rows between the scan lines.
    EXPECT_EQ(page.crtWidth, page.displayedWidth);
    EXPECT_EQ(page.crtHeight, page.displayedHeight);
    EXPECT_EQ(page.crtShownHeight, page.displayedHeight);
    EXPECT_GT(page.crtCentres, 0);
    EXPECT_LT(page.crtGaps, page.crtCentres * 0.8) << page.crtGaps << " between, " << page.crtCentres << " on";
    EXPECT_EQ(page.sharpHidden, 1);
    EXPECT_EQ(page.sharpAgain, 1);
    EXPECT_EQ(page.blackFrames,
              display::choosePacing(display::SyncRequest::Auto, {static_cast<uint64_t>(page.refreshHertz)}, true)
                  .blackFrames);
    EXPECT_LT(page.retracesOverHiddenTime, 35);
    EXPECT_EQ(page.runningAfterKeys, 1);
    EXPECT_EQ(page.runEnd, static_cast<int>(pc::RunEnd::Exited));
    EXPECT_EQ(page.playAgainShown, 1);
    EXPECT_GE(page.playedAgain, 10);
    // Esc's release may come after a quick closing has ended the run, and then reaches no PC.
    ASSERT_GE(page.keys.size(), 5u) << "A and Space pressed and released, Esc pressed";
    EXPECT_EQ(page.keys[0].key, 0x1E);
    EXPECT_EQ(page.keys[2].key, 0x39);
    EXPECT_EQ(page.keys[4].key, 0x01);

    // The same run on the host, the page's keys delivered where the page delivered them.
    std::multimap<uint64_t, DeliveredKey> keysAt;
    for (const DeliveredKey& key : page.keys) keysAt.emplace(key.retrace, key);
    pc::ScanOutImage frame;
    pc::OplWriteLog writes;
    fixture::RunOptions options;
    options.beforeRun = [&writes](pc::VirtualPc& pc) { pc.setOplRecorder(&writes); };
    options.maxRetraces = 20000;
    options.settings = host::defaultSettings();  // the page's PC, as every host run's
    options.onRetrace = [&](pc::VirtualPc& pc, const pc::ScanOutImage& image) {
        const auto [first, last] = keysAt.equal_range(image.retrace);
        for (auto key = first; key != last; ++key)
            frontend::deliverKey(pc, key->second.key,
                                 key->second.pressed ? frontend::KeyAction::Press : frontend::KeyAction::Release);
        if (image.retrace == page.frame.retrace) frame = image;
    };
    const fixture::Run host = fixture::runShow(show, options);
    ASSERT_EQ(host.outcome.end, pc::RunEnd::Exited);
    EXPECT_EQ(page.exitCode, host.outcome.exitCode);

    if (GetParam().music) {
        // The AudioWorklet's samples are the host's synthesis of the same writes.
        ASSERT_EQ(page.music.size(), 48000u);
        const std::vector<int16_t> expected = hostMusic(writes.writes, page.musicFrom, page.music.size());
        size_t differing = 0;
        for (size_t i = 0; i < expected.size(); ++i) differing += page.music[i] != expected[i];
        EXPECT_EQ(differing, 0u) << "of the samples from " << page.musicFrom;
        EXPECT_GT(*std::max_element(expected.begin(), expected.end()), 1000) << "the second has sound in it";
    }

    ASSERT_EQ(frame.retrace, page.frame.retrace);
    EXPECT_EQ(page.frame.width, frame.width);
    EXPECT_EQ(page.frame.height, frame.height);
    EXPECT_EQ(differingPixels(page.frame.rgba, asRgba(frame)), 0u) << "at retrace " << frame.retrace;

    // The end: text mode, the end screen with the exit message written after it, and the
    // cursor blinking on as the monitor goes on showing it.
    EXPECT_EQ(page.end.width, 720u);
    EXPECT_EQ(differingPixels(page.end.rgba, asRgba(host.pc->composeImageAt(page.end.retrace))), 0u);
    EXPECT_EQ(differingPixels(page.blink.rgba, asRgba(host.pc->composeImageAt(page.blink.retrace))), 0u);
    EXPECT_NE(page.blink.rgba, page.end.rgba) << "retraces " << page.end.retrace << " and " << page.blink.retrace;
    const std::string screen = render::textScreenAsPlainText(host.textCells());
    const std::string message(reinterpret_cast<const char*>(host.data().exitMessage),
                              strnlen(reinterpret_cast<const char*>(host.data().exitMessage), 50));
    const std::string firstWords = message.substr(0, message.find_first_of("$\r\n"));
    ASSERT_FALSE(firstWords.empty());
    EXPECT_NE(screen.find(firstWords), std::string::npos) << screen;
    // What the page showed stays for a look when something failed.
    if (!HasFailure()) fs::remove_all(dir);
}

// Codes as the show stores them: PreNone 1, OpenSlide 4, CloseFade 2.
INSTANTIATE_TEST_SUITE_P(WebPage, WebPagePlays,
                         testing::Values(PageShow{"BuiltInShow"}, PageShow{"SlideAndFades", 1, 4, 2},
                                         PageShow{"WithMusic", 0, 0, 0, true}),
                         [](const testing::TestParamInfo<PageShow>& info) { return info.param.name; });

}  // namespace
