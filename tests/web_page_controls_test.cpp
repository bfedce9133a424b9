// The show page's controls: the page says whether its show has music and whether it is
// embedded, as export wrote it; in headless Chromium (tests/web/page_controls_check.js) a show with music gets
// a mute button and `m` that persist across a reload, a recording that decodes as WebM as
// long as it was recorded, a tap that does nothing and a long press that ends the show as
// Esc, CSS fullscreen without the Fullscreen API, and embedded pages with the canvas alone.
#include <gtest/gtest.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "builtin/builtin_show.h"
#include "common/atomic_file.h"
#include "music_block_fixture.h"
#include "pc/virtual_pc.h"
#include "showfile/show_file.h"
#include "web/show_page.h"
#include "web_page_fixture.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> builtinWithMusic() {
    return fixture::showFileWithMusic(builtin::builtinShow(), fixture::musicBlock(fixture::denseTune(100, 3)));
}

std::string attribute(const std::string& page, const std::string& name) {
    const std::string opening = name + "=\"";
    const size_t at = page.find(opening);
    if (at == std::string::npos) return "(none)";
    return page.substr(at + opening.size(), page.find('"', at + opening.size()) - at - opening.size());
}

// Whether the show has music is the show file's (its player's header names a music block):
// export reads it, and the page's body says it, as it says whether the page is embedded.
TEST(WebPage, ExportSaysWhetherItsShowHasMusicAndWhetherItIsEmbedded) {
    if (!web::hasShowPagePlayer()) GTEST_SKIP() << "retrace was built without emscripten: no web page player";
    const fs::path dir = fs::path(testing::TempDir()) / ("web_page_flags_" + std::to_string(getpid()));
    fs::create_directories(dir);
    writeFileAtomically(dir / "music.exe", builtinWithMusic());
    showfile::ShowImage silent = builtin::builtinShow();
    silent.music.clear();
    showfile::writeShowFile(dir / "silent.exe", silent);
    const struct {
        const char* show;
        const char* option;
        const char* music;
        const char* embedded;
    } cases[] = {
        {"silent.exe", "", "0", "0"},
        {"silent.exe", "--embed", "0", "1"},
        {"builtin", "", "1", "0"},
        {"music.exe", "", "1", "0"},
        {"music.exe", "--embed", "1", "1"},
    };
    for (const auto& c : cases) {
        const std::string show = c.show == std::string("builtin") ? c.show : (dir / c.show).string();
        const std::string command = std::string(RETRACE_BINARY) + " export '" + show + "' " + c.option + " -o '" +
                                    (dir / "page.html").string() + "' 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::ifstream in(dir / "page.html");
        const std::string page{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(attribute(page, "data-music"), c.music) << c.show << " " << c.option;
        EXPECT_EQ(attribute(page, "data-embed"), c.embedded) << c.show << " " << c.option;
    }
    fs::remove_all(dir);
}

TEST(WebPage, ExportRefusesEmbedForAnythingButAPage) {
    const fs::path gif = fs::path(testing::TempDir()) / ("embed_" + std::to_string(getpid()) + ".gif");
    const std::string command =
        std::string(RETRACE_BINARY) + " export builtin --to 10 --embed -o '" + gif.string() + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_FALSE(fs::exists(gif));
}

// What the check saw: each line's first word and the rest of it.
std::map<std::string, std::string> readReport(const fs::path& file, std::vector<std::string>& consoleErrors) {
    std::map<std::string, std::string> report;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const size_t space = line.find(' ');
        const std::string name = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (name == "console-error") {
            consoleErrors.push_back(rest);
        } else {
            report[name] = rest;
        }
    }
    return report;
}

struct DecodedVideo {
    std::string codec;
    int width = 0;
    int height = 0;
    int frames = 0;
    int decodeErrors = 0;
    double endSeconds = 0;  // the last frame's time plus its duration
    std::string audioCodec;  // empty without a sound track
};

// Every frame of the file's video decoded. MediaRecorder's WebM is written as it goes and
// names no duration, so the length is the last frame's end.
DecodedVideo decodeVideo(const fs::path& file) {
    DecodedVideo video;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) != 0) return video;
    if (avformat_find_stream_info(format, nullptr) >= 0) {
        const int audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (audio >= 0) video.audioCodec = avcodec_get_name(format->streams[audio]->codecpar->codec_id);
        const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVStream* stream = index >= 0 ? format->streams[index] : nullptr;
        const AVCodec* codec = stream ? avcodec_find_decoder(stream->codecpar->codec_id) : nullptr;
        AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (context && avcodec_parameters_to_context(context, stream->codecpar) >= 0 &&
            avcodec_open2(context, codec, nullptr) == 0) {
            video.codec = codec->name;
            AVPacket* packet = av_packet_alloc();
            AVFrame* frame = av_frame_alloc();
            const auto receive = [&] {
                while (avcodec_receive_frame(context, frame) == 0) {
                    ++video.frames;
                    video.width = frame->width;
                    video.height = frame->height;
                }
            };
            while (av_read_frame(format, packet) >= 0) {
                if (packet->stream_index == index) {
                    const double end = static_cast<double>(packet->pts + std::max<int64_t>(packet->duration, 0)) *
                                       av_q2d(stream->time_base);
                    video.endSeconds = std::max(video.endSeconds, end);
                    if (avcodec_send_packet(context, packet) < 0) ++video.decodeErrors;
                    receive();
                }
                av_packet_unref(packet);
            }
            avcodec_send_packet(context, nullptr);
            receive();
            av_frame_free(&frame);
            av_packet_free(&packet);
        }
        avcodec_free_context(&context);
    }
    avformat_close_input(&format);
    return video;
}

std::vector<double> numbers(const std::string& text) {
    std::istringstream in(text);
    std::vector<double> values;
    for (double value = 0; in >> value;) values.push_back(value);
    return values;
}

TEST(WebPageControls, WorkInChromium) {
    if (const std::string reason = fixture::browserTestSkipReason(); !reason.empty()) GTEST_SKIP() << reason;
    const fs::path dir = fs::path(testing::TempDir()) / ("web_page_controls_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    writeFileAtomically(dir / "music.exe", builtinWithMusic());
    showfile::ShowImage silent = builtin::builtinShow();
    silent.music.clear();
    showfile::writeShowFile(dir / "silent.exe", silent);
    for (const std::string& exportCommand :
         {" export '" + (dir / "music.exe").string() + "' -o '" + (dir / "music.html").string() + "'",
          " export builtin --embed -o '" + (dir / "embedded.html").string() + "'"})
        ASSERT_EQ(std::system((RETRACE_BINARY + exportCommand + " 2>/dev/null").c_str()), 0) << exportCommand;

    const std::string command = "node " RETRACE_SOURCE_DIR "/tests/web/page_controls_check.js '" +
                                fixture::chromiumPath() + "' '" + dir.string() + "' 2>'" +
                                (dir / "client.log").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << "the page check failed; see " << (dir / "client.log");
    std::vector<std::string> consoleErrors;
    std::map<std::string, std::string> report = readReport(dir / "report.txt", consoleErrors);
    EXPECT_TRUE(consoleErrors.empty()) << consoleErrors.front();

    // Mute: shown for a show with music, unmuted at first; the button, then `m` twice, each
    // heard by the sound's listeners, none reaching the PC; still muted after a reload.
    EXPECT_EQ(report["mute-shown"], "1 1 0");
    EXPECT_EQ(report["sound-changes"], "1,0,1");
    EXPECT_EQ(report["mute-button"], "Unmute");
    EXPECT_EQ(report["keys-after-mute"], "0");
    EXPECT_EQ(report["muted-after-reload"], "1 Unmute");
    EXPECT_EQ(report["heard-volume"], "0 1") << "muted, then heard again after m";

    // The recording: WebM that decodes whole, at the size the picture was shown, as long as
    // the page recorded (within a frame's gap of the page's 60 Hz and the recorder's start).
    EXPECT_EQ(report["record-button"], "Stop recording");
    std::istringstream recording(report["recording"]);
    double recordedMs = 0;
    int shownWidth = 0;
    int shownHeight = 0;
    std::string fileName;
    std::string mimeType;
    recording >> recordedMs >> shownWidth >> shownHeight >> fileName >> mimeType;
    EXPECT_EQ(fileName, "music.exe.webm");
    EXPECT_EQ(mimeType.rfind("video/webm", 0), 0u) << mimeType;
    const DecodedVideo video = decodeVideo(dir / "recording.webm");
    EXPECT_TRUE(video.codec == "vp9" || video.codec == "libvpx-vp9" || video.codec == "vp8") << video.codec;
    EXPECT_EQ(video.decodeErrors, 0);
    EXPECT_EQ(video.audioCodec, "opus") << "the show's music, as the page plays it, in the recording";
    EXPECT_EQ(video.width, shownWidth);
    EXPECT_EQ(video.height, shownHeight);
    EXPECT_GE(recordedMs, 2000 - 100) << "140 retraces recorded";
    EXPECT_GE(video.frames, 30) << "frames in " << recordedMs << " ms";
    EXPECT_NEAR(video.endSeconds * 1000, recordedMs, 150) << video.frames << " frames";

    // Touch: a tap leaves the show running with no key for the PC; a press held two seconds,
    // with the hint showing, gives the PC Esc, pressed and released, and the show exits.
    EXPECT_EQ(report["after-tap"], "1 0");
    EXPECT_EQ(report["hint"], "1 Hold for two seconds to end the show");
    EXPECT_GE(numbers(report["long-press-ms"]).at(0), 2000);
    std::istringstream longPress(report["long-press-end"]);
    int runEnd = -1;
    std::string pressed;
    std::string released;
    longPress >> runEnd >> pressed >> released;
    EXPECT_EQ(runEnd, static_cast<int>(pc::RunEnd::Exited));
    EXPECT_EQ(pressed.substr(pressed.find(':')), ":1:1") << report["long-press-end"];
    EXPECT_EQ(released.substr(released.find(':')), ":1:0") << report["long-press-end"];

    // Without the Fullscreen API: the page covers the viewport by CSS, the API never called;
    // `f` leaves it again.
    EXPECT_EQ(report["css-fullscreen-on"], "css 1 fixed 0 1 \"Leave fullscreen\"");
    EXPECT_EQ(report["css-fullscreen-off"], "off 0 static 0 1 \"Fullscreen\"");

    // Embedded: no control shown, the picture 4:3 and a whole multiple of 200 lines where the
    // frame has room (900 x 500: 400 lines), the keyboard's focus taken by a click, and Esc
    // through it ending the show, another click playing it again.
    for (const char* name : {"embed-frame", "embed-exported"}) {
        const std::vector<double> shown = numbers(report[name]);
        ASSERT_EQ(shown.size(), 6u) << name << ": " << report[name];
        const auto [roomWidth, roomHeight, width, height, controls, embedded] =
            std::tuple{shown[0], shown[1], shown[2], shown[3], shown[4], shown[5]};
        EXPECT_EQ(controls, 0) << name;
        EXPECT_EQ(embedded, 1) << name;
        EXPECT_NEAR(width * 3, height * 4, 4) << name;
        EXPECT_EQ(std::fmod(height, 200), 0) << name;
        EXPECT_GT(height + 200, std::min(roomHeight, roomWidth * 3 / 4)) << name << ": not the largest that fits";
        EXPECT_LE(width, roomWidth) << name;
    }
    EXPECT_EQ(report["embed-frame"].substr(0, 7), "900 500");
    EXPECT_EQ(report["embed-focus-before"], "0");
    EXPECT_EQ(report["embed-focus-after"], "1");
    EXPECT_EQ(report["embed-played-again"], "1");
    if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
