// retrace export as a user runs it: the files decode, with giflib and FFmpeg's libraries,
// to what retrace render wrote for the same retraces, on the same time line.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <webp/demux.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "render/crt_look.h"
#include "retrace_command.h"

namespace {

namespace fs = std::filesystem;

// 2880 dots are 9 of mode 0x13's and 4 of text mode's, so the expected picture of both
// is a plain widening of the rendered one.
constexpr unsigned frameWidth = 2880, frameHeight = 400;
const std::string frameSize = " --size 2880x400";
constexpr double retracesPerSecond = 125875.0 / 1796.0;

using Picture = std::vector<uint32_t>;  // 0x00RRGGBB, frameWidth x frameHeight

class Export : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("retrace-export-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The built-in show's images from retrace `first` to `last` as render writes them.
    std::vector<Picture> rendered(uint64_t first, uint64_t last) {
        const fs::path out = folder_ / "render";
        EXPECT_EQ(runRetrace("render --frames " + std::to_string(last) + " -o " + out.string()).exitCode, 0);
        std::vector<Picture> pictures;
        for (uint64_t retrace = first; retrace <= last; ++retrace) {
            char name[32];
            std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(retrace));
            const std::vector<uint8_t> bytes = readWholeFile(out / name);
            pictures.push_back(widened(bytes, name));
        }
        return pictures;
    }

    fs::path folder_;

    static Picture widened(const std::vector<uint8_t>& bytes, const std::string& name) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        EXPECT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) << name;
        image.format = PNG_FORMAT_RGB;
        std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
        EXPECT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << name;
        EXPECT_EQ(image.height, frameHeight) << name;
        const unsigned factor = frameWidth / image.width;
        Picture picture(size_t{frameWidth} * frameHeight);
        for (unsigned y = 0; y < frameHeight; ++y)
            for (unsigned x = 0; x < frameWidth; ++x) {
                const uint8_t* c = &rgb[(size_t{y} * image.width + x / factor) * 3];
                picture[size_t{y} * frameWidth + x] = uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
            }
        return picture;
    }
};

struct GifFrame {
    Picture canvas;  // the whole picture once the frame is drawn
    unsigned left, top, width, height;
    int delay;  // hundredths of a second
};

// Every image of a GIF drawn on the canvas in turn, as a viewer draws them (none disposed,
// transparent dots keep what was there).
std::vector<GifFrame> decodeGif(const fs::path& file, bool& loops) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
    EXPECT_NE(gif, nullptr) << GifErrorString(error);
    if (!gif) return {};
    EXPECT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    loops = false;
    std::vector<GifFrame> frames;
    Picture canvas(size_t(gif->SWidth) * gif->SHeight, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        for (int e = 0; e < image.ExtensionBlockCount; ++e)
            if (image.ExtensionBlocks[e].Function == APPLICATION_EXT_FUNC_CODE &&
                std::string(reinterpret_cast<const char*>(image.ExtensionBlocks[e].Bytes), 11) == "NETSCAPE2.0")
                loops = true;
        GraphicsControlBlock control{};
        EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
        const GifImageDesc& d = image.ImageDesc;
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[y * d.Width + x];
                if (index == control.TransparentColor) continue;
                const GifColorType c = map->Colors[index];
                canvas[size_t(d.Top + y) * gif->SWidth + d.Left + x] =
                    uint32_t{c.Red} << 16 | uint32_t{c.Green} << 8 | c.Blue;
            }
        frames.push_back(
            {canvas, unsigned(d.Left), unsigned(d.Top), unsigned(d.Width), unsigned(d.Height), control.DelayTime});
    }
    DGifCloseFile(gif, &error);
    return frames;
}

// A span from the DOS prompt's last text-mode retraces into the picture: every second
// retrace, exact colours, each image only the rectangle that changed, at the moment of
// its retrace rounded to hundredths.
TEST_F(Export, GifHoldsTheRenderedColoursOnTheRunsTimeLine) {
    const uint64_t first = 60, last = 100;  // text mode until 71
    const fs::path gif = folder_ / "span.gif";
    const Result result = runRetrace("export --from 60 --to 100" + frameSize + " -o " + gif.string());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    bool loops = false;
    const std::vector<GifFrame> frames = decodeGif(gif, loops);
    EXPECT_TRUE(loops);

    const std::vector<Picture> pictures = rendered(first, last);
    // The rendered pictures at the chosen retraces, a repeat merged into the one before.
    struct Expected {
        uint64_t retrace;
        const Picture* picture;
    };
    std::vector<Expected> expected;
    for (uint64_t retrace = first; retrace <= last; retrace += 2) {
        const Picture& picture = pictures[retrace - first];
        if (expected.empty() || *expected.back().picture != picture) expected.push_back({retrace, &picture});
    }
    ASSERT_EQ(frames.size(), expected.size());
    int hundredths = 0;
    const Picture* before = nullptr;
    for (size_t i = 0; i < frames.size(); ++i) {
        const double moment = double(expected[i].retrace - first) / retracesPerSecond;
        EXPECT_NEAR(hundredths / 100.0, moment, 0.005 + 1e-9) << "frame " << i;
        ASSERT_TRUE(frames[i].canvas == *expected[i].picture) << "frame " << i << ", retrace " << expected[i].retrace;
        if (before) {
            unsigned left = frameWidth, right = 0, top = frameHeight, bottom = 0;
            for (unsigned y = 0; y < frameHeight; ++y)
                for (unsigned x = 0; x < frameWidth; ++x)
                    if ((*before)[y * frameWidth + x] != (*expected[i].picture)[y * frameWidth + x]) {
                        left = std::min(left, x), right = std::max(right, x + 1);
                        top = std::min(top, y), bottom = std::max(bottom, y + 1);
                    }
            EXPECT_EQ(frames[i].left, left) << "frame " << i;
            EXPECT_EQ(frames[i].width, right - left) << "frame " << i;
            EXPECT_EQ(frames[i].top, top) << "frame " << i;
            EXPECT_EQ(frames[i].height, bottom - top) << "frame " << i;
        }
        before = expected[i].picture;
        hundredths += frames[i].delay;
    }
    EXPECT_NEAR(hundredths / 100.0, double(last + 1 - first) / retracesPerSecond, 0.01);
}

// A show that never ends stops at the stated limit, and the delays still add up to it.
TEST_F(Export, RunThatNeverEndsStopsAtTheLimit) {
    const fs::path gif = folder_ / "whole.gif";
    const Result result = runRetrace("export --size 64x48 -o " + gif.string());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("stopped after 4206 retraces"), std::string::npos) << result.output;
    bool loops = false;
    int hundredths = 0;
    for (const GifFrame& frame : decodeGif(gif, loops)) hundredths += frame.delay;
    EXPECT_NEAR(hundredths / 100.0, 4206 / retracesPerSecond, 0.01);
}

// A show that exits ends on the screen it left, DOS's message over the end screen, held for
// two seconds as the monitor goes on showing it.
TEST_F(Export, ShowThatExitsEndsOnTheScreenItLeft) {
    const fs::path gif = folder_ / "end.gif";
    const Result result = runRetrace("export --press esc@100 --from 300" + frameSize + " -o " + gif.string());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const fs::path out = folder_ / "render";
    ASSERT_EQ(runRetrace("render --press esc@100 -o " + out.string()).exitCode, 0);
    const Picture left = widened(readWholeFile(out / "last-screen.png"), "last-screen.png");
    bool loops = false;
    const std::vector<GifFrame> frames = decodeGif(gif, loops);
    ASSERT_GE(frames.size(), 2u);
    EXPECT_FALSE(frames[frames.size() - 2].canvas == left) << "the run itself never shows it";
    EXPECT_TRUE(frames.back().canvas == left);
    EXPECT_NEAR(frames.back().delay, 200, 2);
}

// --to end: one pass of the script, as info measures it, then Esc, so that the file ends
// as the show does, on the end screen held for two seconds; the frames export counts are
// the frames in the file.
TEST_F(Export, ToEndRunsOnePassAndEndsOnTheEndScreen) {
    const fs::path project = folder_ / "short";
    ASSERT_EQ(runRetrace("new " + project.string()).exitCode, 0);
    writeFileAtomically(project / "script.txt", std::string_view("A short show.{restart}"));
    const Result info = runRetrace("info " + project.string());
    const size_t at = info.output.find("one pass:        ");
    ASSERT_NE(at, std::string::npos) << info.output;
    const unsigned long pass = std::stoul(info.output.substr(at + 17));
    EXPECT_GT(pass, 100u);
    EXPECT_LT(pass, 1000u);

    const fs::path gif = folder_ / "end.gif";
    const Result result = runRetrace("export " + project.string() + " --to end" + frameSize + " -o " + gif.string());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const fs::path out = folder_ / "render";
    ASSERT_EQ(runRetrace("render " + project.string() + " --press esc@" + std::to_string(pass) + " -o " + out.string())
                  .exitCode,
              0);
    const Picture left = widened(readWholeFile(out / "last-screen.png"), "last-screen.png");
    bool loops = false;
    const std::vector<GifFrame> frames = decodeGif(gif, loops);
    ASSERT_GE(frames.size(), 2u);
    EXPECT_TRUE(frames.back().canvas == left);
    EXPECT_NEAR(frames.back().delay, 200, 2);
    EXPECT_NE(result.output.find("retrace: " + std::to_string(frames.size()) + " frames of retraces 1 to"),
              std::string::npos)
        << result.output;
}

// Video frames of the whole colour picture, decoded and converted back to RGB.
std::vector<Picture> decodeVideo(const fs::path& file, AVRational& rate) {
    AVFormatContext* format = nullptr;
    EXPECT_EQ(avformat_open_input(&format, file.c_str(), nullptr, nullptr), 0);
    if (!format) return {};
    EXPECT_GE(avformat_find_stream_info(format, nullptr), 0);
    // The video's stream, beside the show's sound where it has music.
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    EXPECT_GE(index, 0);
    if (index < 0) return {};
    const AVStream* stream = format->streams[index];
    rate = stream->avg_frame_rate;
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, stream->codecpar);
    EXPECT_EQ(avcodec_open2(context, codec, nullptr), 0);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* converter = nullptr;
    std::vector<Picture> pictures;
    auto receive = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            if (!converter) {
                converter = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), frame->width,
                                           frame->height, AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
                sws_setColorspaceDetails(converter, sws_getCoefficients(SWS_CS_ITU709), 0,
                                         sws_getCoefficients(SWS_CS_ITU709), 1, 0, 1 << 16, 1 << 16);
            }
            Picture picture(size_t(frame->width) * frame->height);
            uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(picture.data())};
            const int strides[1] = {frame->width * 4};
            sws_scale(converter, frame->data, frame->linesize, 0, frame->height, planes, strides);
            for (uint32_t& dot : picture) dot &= 0xFFFFFF;
            pictures.push_back(std::move(picture));
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index) avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        receive();
    }
    avcodec_send_packet(context, nullptr);
    receive();
    sws_freeContext(converter);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return pictures;
}

double meanDifference(const Picture& a, const Picture& b) {
    uint64_t sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16}) sum += std::abs(int(a[i] >> shift & 0xFF) - int(b[i] >> shift & 0xFF));
    return double(sum) / (a.size() * 3.0);
}

// Every retrace becomes a frame at the display's own rate, text mode and mode 0x13 at one
// size. H.264 in yuv420p keeps the colours within a mean of 2 levels of 255; the lossless
// formats keep them exactly.
// The rate is exact in MP4; Matroska's nanosecond time stamps come within a millionth.
TEST_F(Export, VideoHoldsTheRenderedColoursAtTheDisplaysRate) {
    struct Case {
        std::string file;
        std::string options;
        double meanTolerance;
        bool exactRate;  // Matroska counts time in nanoseconds
    };
    const std::vector<Picture> pictures = rendered(66, 80);
    for (const Case& c : {Case{"span.mp4", "", 2.0, true}, Case{"span.mkv", "", 0.0, false},
                          Case{"lossless.mp4", "--lossless", 0.0, true}}) {
        const fs::path video = folder_ / c.file;
        const Result result = runRetrace("export --from 66 --to 80 " + c.options + frameSize + " -o " + video.string());
        ASSERT_EQ(result.exitCode, 0) << c.file << ": " << result.output;
        AVRational rate{};
        const std::vector<Picture> frames = decodeVideo(video, rate);
        if (c.exactRate) {
            EXPECT_EQ(rate.num * int64_t{1796}, rate.den * int64_t{125875}) << c.file;
        } else {
            EXPECT_NEAR(av_q2d(rate), retracesPerSecond, retracesPerSecond * 1e-6) << c.file;
        }
        ASSERT_EQ(frames.size(), pictures.size()) << c.file;
        for (size_t i = 0; i < frames.size(); ++i) {
            ASSERT_EQ(frames[i].size(), pictures[i].size()) << c.file;
            if (c.meanTolerance == 0) {
                EXPECT_TRUE(frames[i] == pictures[i]) << c.file << " frame " << i;
            } else {
                EXPECT_LE(meanDifference(frames[i], pictures[i]), c.meanTolerance) << c.file << " frame " << i;
            }
        }
    }
}

// A PNG's dots as 0x00RRGGBB, and its size.
std::vector<uint32_t> pngDots(const std::vector<uint8_t>& bytes, unsigned& width, unsigned& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    width = image.width;
    height = image.height;
    std::vector<uint32_t> dots(size_t{width} * height);
    for (size_t dot = 0; dot < dots.size(); ++dot)
        dots[dot] = uint32_t{rgb[dot * 3]} << 16 | uint32_t{rgb[dot * 3 + 1]} << 8 | rgb[dot * 3 + 2];
    return dots;
}

// An animated WebP's decoder, to RGBA, over the file's bytes, which it borrows.
struct WebpDecoder {
    explicit WebpDecoder(const std::vector<uint8_t>& bytes) {
        const WebPData data{bytes.data(), bytes.size()};
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options)) return;
        options.color_mode = MODE_RGBA;
        decoder = WebPAnimDecoderNew(&data, &options);
    }
    WebpDecoder(const WebpDecoder&) = delete;
    WebpDecoder& operator=(const WebpDecoder&) = delete;
    ~WebpDecoder() { WebPAnimDecoderDelete(decoder); }

    WebPAnimDecoder* decoder = nullptr;
};

// Animated WebP shows every retrace, losslessly, each from its moment in milliseconds;
// repeats the encoder merges into the frame before.
TEST_F(Export, WebpHoldsTheRenderedColoursOfEveryRetrace) {
    const uint64_t first = 66, last = 90;
    const fs::path file = folder_ / "span.webp";
    const Result result = runRetrace("export --from 66 --to 90" + frameSize + " -o " + file.string());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<uint8_t> bytes = readWholeFile(file);
    const WebpDecoder webp(bytes);
    WebPAnimDecoder* decoder = webp.decoder;
    ASSERT_NE(decoder, nullptr);
    WebPAnimInfo info;
    ASSERT_TRUE(WebPAnimDecoderGetInfo(decoder, &info));
    EXPECT_EQ(info.canvas_width, frameWidth);
    EXPECT_EQ(info.loop_count, 0u) << "loops forever";

    const std::vector<Picture> pictures = rendered(first, last);
    auto startOf = [&](uint64_t retrace) { return std::lround((retrace - first) * 1000.0 / retracesPerSecond); };
    uint64_t retrace = first;
    int end = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        uint8_t* rgba = nullptr;
        int timestamp = 0;  // when the frame ends
        ASSERT_TRUE(WebPAnimDecoderGetNext(decoder, &rgba, &timestamp));
        ASSERT_LE(retrace, last);
        EXPECT_EQ(startOf(retrace), end) << "retrace " << retrace;
        Picture picture(size_t{frameWidth} * frameHeight);
        for (size_t dot = 0; dot < picture.size(); ++dot)
            picture[dot] = uint32_t{rgba[dot * 4]} << 16 | uint32_t{rgba[dot * 4 + 1]} << 8 | rgba[dot * 4 + 2];
        ASSERT_TRUE(picture == pictures[retrace - first]) << "retrace " << retrace;
        // The frame lasts through the retraces that show the same picture.
        do ++retrace;
        while (retrace <= last && pictures[retrace - first] == picture);
        end = timestamp;
    }
    EXPECT_EQ(retrace, last + 1);
    EXPECT_EQ(end, startOf(last + 1));
}

// The CRT look is drawn from each retrace's scan-out at the export's size, before encoding,
// and by render at 1600 x 1200; the sharp look, asked for by name, is the export as it always was.
TEST_F(Export, CrtLookIsTheMonitorsPictureAndSharpIsUnchanged) {
    const fs::path crt = folder_ / "crt.webp";
    Result result = runRetrace("export --look crt --from 300 --to 301 --size 640x480 -o " + crt.string());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::vector<uint8_t> bytes = readWholeFile(crt);
    const WebpDecoder webp(bytes);
    WebPAnimDecoder* decoder = webp.decoder;
    ASSERT_NE(decoder, nullptr);
    uint8_t* rgba = nullptr;
    int timestamp = 0;
    ASSERT_TRUE(WebPAnimDecoderGetNext(decoder, &rgba, &timestamp));

    const fs::path out = folder_ / "render";
    ASSERT_EQ(runRetrace("render --frames 300 -o " + out.string()).exitCode, 0);
    pc::ScanOutImage scanOut;
    scanOut.pixels = pngDots(readWholeFile(out / "frame-000300.png"), scanOut.width, scanOut.height);
    std::vector<uint32_t> expected;
    render::drawCrtLook(scanOut, 640, 480, expected);
    size_t differing = 0;
    for (size_t dot = 0; dot < expected.size(); ++dot)
        differing += (uint32_t{rgba[dot * 4]} << 16 | uint32_t{rgba[dot * 4 + 1]} << 8 | rgba[dot * 4 + 2]) !=
                     expected[dot];
    EXPECT_EQ(differing, 0u);

    // MP4's Y'CbCr takes the look's own colours, dot by dot, within H.264's small loss.
    const fs::path crtVideo = folder_ / "crt.mp4";
    result = runRetrace("export --look crt --from 300 --to 301 --size 640x480 -o " + crtVideo.string());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    AVRational rate{};
    const std::vector<Picture> decoded = decodeVideo(crtVideo, rate);
    ASSERT_FALSE(decoded.empty());
    EXPECT_LT(meanDifference(decoded.front(), expected), 3.0);

    // render draws it at 1600 x 1200, and refuses it for video memory, which has no look.
    const fs::path looks = folder_ / "looks";
    ASSERT_EQ(runRetrace("render --look crt --frames 300 --every 300 -o " + looks.string()).exitCode, 0);
    unsigned crtWidth = 0, crtHeight = 0;
    const std::vector<uint32_t> crtDots = pngDots(readWholeFile(looks / "frame-000300.png"), crtWidth, crtHeight);
    ASSERT_EQ(crtWidth, 1600u);
    ASSERT_EQ(crtHeight, 1200u);
    render::drawCrtLook(scanOut, 1600, 1200, expected);
    EXPECT_TRUE(crtDots == expected);
    const Result raw = runRetrace("render --raw --look crt --frames 10 -o " + (folder_ / "raw").string());
    EXPECT_EQ(raw.exitCode, 1) << raw.output;
    EXPECT_NE(raw.output.find("no look"), std::string::npos) << raw.output;

    const fs::path plain = folder_ / "plain.gif", sharp = folder_ / "sharp.gif";
    result = runRetrace("export --to 90 --size 160x120 -o " + plain.string());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    result = runRetrace("export --look sharp --to 90 --size 160x120 -o " + sharp.string());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_TRUE(readWholeFile(plain) == readWholeFile(sharp));
}

TEST_F(Export, RefusesWhatItCannotWriteAndLeavesNoFile) {
    struct Case {
        std::string arguments;
        std::string message;
    };
    const Case cases[] = {
        {"-o " + (folder_ / "show.avi").string(), "unknown format"},
        {"--from 50 --to 40 -o " + (folder_ / "show.gif").string(), "before --from"},
        {"--fps 50 -o " + (folder_ / "show.gif").string(), "one retrace in 2"},
        {"--fps 71 -o " + (folder_ / "show.mp4").string(), "at most"},
        {"--to 99999999999999999999 -o " + (folder_ / "show.gif").string(), "give a retrace"},
        {"--size 641x480 -o " + (folder_ / "show.mp4").string(), "even width"},
        {"--press esc@5 --from 1000 --to 1100 -o " + (folder_ / "show.gif").string(), "before --from 1000"},
        {"--look crt -o " + (folder_ / "show.gif").string(), "256 colours"},
        {"--look crt -o " + (folder_ / "show.html").string(), "chooses its look as it plays"},
    };
    for (const Case& c : cases) {
        const Result result = runRetrace("export " + c.arguments);
        EXPECT_EQ(result.exitCode, 1) << c.arguments << ": " << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << c.arguments << ": " << result.output;
    }
    EXPECT_TRUE(fs::is_empty(folder_)) << "a refused export leaves nothing behind";
}

}  // namespace
