// Videos with the show's music, and the sound alone in FLAC: decoded with FFmpeg's libraries,
// each track is as long as the pictures to the sample and its notes start at the retraces
// where the run keyed them on.
#include <gtest/gtest.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/project.h"
#include "authoring_project_fixture.h"
#include "common/atomic_file.h"
#include "machine/host/host_machine.h"
#include "music_fixture.h"
#include "pc/timing.h"
#include "retrace_command.h"
#include "show_fixture.h"
#include "showfile/show_file.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t sampleRate = 48000;

// The sample of the file at which retrace `n` of it (from 0) starts: n x 48000 x 1796 / 125875.
int64_t sampleOfRetrace(int64_t n) {
    return (n * sampleRate * 1796 + 125875 / 2) / 125875;
}

// The retrace of the file (from 0) playing at `sample`.
int64_t retraceOfSample(int64_t sample) {
    int64_t n = sample * 125875 / (sampleRate * 1796);
    while (sampleOfRetrace(n + 1) <= sample) ++n;
    while (sampleOfRetrace(n) > sample) --n;
    return n;
}

struct DecodedFile {
    AVCodecID picture = AV_CODEC_ID_NONE;
    int64_t pictures = 0;
    AVRational rate{0, 1};
    AVCodecID sound = AV_CODEC_ID_NONE;  // none: no sound track
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> left;  // the first channel, as far as the container plays it
};

float sampleAt(const AVFrame& frame, int i) {
    const int channels = frame.ch_layout.nb_channels;
    switch (frame.format) {
        case AV_SAMPLE_FMT_S16:
            return reinterpret_cast<const int16_t*>(frame.data[0])[i * channels] / 32768.0f;
        case AV_SAMPLE_FMT_S16P:
            return reinterpret_cast<const int16_t*>(frame.data[0])[i] / 32768.0f;
        case AV_SAMPLE_FMT_FLT:
            return reinterpret_cast<const float*>(frame.data[0])[i * channels];
        case AV_SAMPLE_FMT_FLTP:
            return reinterpret_cast<const float*>(frame.data[0])[i];
        default:
            ADD_FAILURE() << "sample format " << frame.format;
            return 0;
    }
}

// Every picture packet counted and the sound decoded. The decoder drops the encoder's delay
// where the container says so; AAC's last frame is whole, and where the container's clock
// counts samples the track ends where the last packet's duration does, as a player ends it.
DecodedFile decode(const fs::path& file) {
    DecodedFile decoded;
    av_log_set_level(AV_LOG_ERROR);  // Opus's decoder warns of the skipped delay it handles
    AVFormatContext* format = nullptr;
    EXPECT_EQ(avformat_open_input(&format, file.c_str(), nullptr, nullptr), 0) << file;
    if (!format) return decoded;
    EXPECT_GE(avformat_find_stream_info(format, nullptr), 0);
    AVCodecContext* sound = nullptr;
    int soundIndex = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters& parameters = *format->streams[i]->codecpar;
        if (parameters.codec_type == AVMEDIA_TYPE_VIDEO) {
            EXPECT_EQ(i, 0u) << "the pictures come first";
            decoded.picture = parameters.codec_id;
            decoded.rate = format->streams[i]->avg_frame_rate;
        } else if (parameters.codec_type == AVMEDIA_TYPE_AUDIO) {
            EXPECT_EQ(soundIndex, -1) << "one sound track";
            soundIndex = static_cast<int>(i);
            decoded.sound = parameters.codec_id;
            decoded.sampleRate = parameters.sample_rate;
            decoded.channels = parameters.ch_layout.nb_channels;
            const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
            sound = avcodec_alloc_context3(codec);
            avcodec_parameters_to_context(sound, &parameters);
            EXPECT_EQ(avcodec_open2(sound, codec, nullptr), 0);
        }
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int64_t trackEnd = 0;
    const auto receive = [&] {
        while (avcodec_receive_frame(sound, frame) == 0)
            for (int i = 0; i < frame->nb_samples; ++i) decoded.left.push_back(sampleAt(*frame, i));
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == 0) ++decoded.pictures;
        if (packet->stream_index == soundIndex) {
            trackEnd = std::max(trackEnd, packet->pts + packet->duration);
            EXPECT_EQ(avcodec_send_packet(sound, packet), 0);
            receive();
        }
        av_packet_unref(packet);
    }
    if (sound) {
        avcodec_send_packet(sound, nullptr);
        receive();
        const AVRational base = format->streams[soundIndex]->time_base;
        if (base.num == 1 && base.den == decoded.sampleRate && trackEnd < static_cast<int64_t>(decoded.left.size()))
            decoded.left.resize(static_cast<size_t>(trackEnd));
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&sound);
    avformat_close_input(&format);
    return decoded;
}

// The first sample from `from` at `level` or more; by default half the loudest's level,
// which a lossy codec keeps where it was.
int64_t onset(const std::vector<float>& samples, size_t from = 0, float level = -1) {
    if (level < 0) {
        for (float sample : samples) level = std::max(level, std::abs(sample) / 2);
    }
    for (size_t i = from; i < samples.size(); ++i)
        if (std::abs(samples[i]) >= level) return static_cast<int64_t>(i);
    return -1;
}

// The first channel of a WAV file as retrace writes it: 16-bit stereo after a 44-byte header.
std::vector<float> wavLeft(const fs::path& file) {
    const std::vector<uint8_t> bytes = readWholeFile(file, {64 << 20, "a sound file"});
    std::vector<float> left;
    for (size_t at = 44; at + 4 <= bytes.size(); at += 4)
        left.push_back(static_cast<int16_t>(bytes[at] | bytes[at + 1] << 8) / 32768.0f);
    return left;
}

class ExportSound : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("retrace-export-sound-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        if (!getenv("KEEP")) fs::remove_all(folder_);
    }

    // A small show whose tune keys a sine on at 500 ms and off at 900 ms, and releases it at
    // once, so that each pass of a looping tune starts from silence; or none.
    fs::path writeShow(bool music, bool loop = false) {
        const std::string table =
            music ? std::string("[music]\nfile = \"tune.dro\"\nloop = ") + (loop ? "true" : "false") + "\n" : "";
        authoring::MemoryFiles files = fixture::smallProject(std::string(fixture::smallProjectBase) + table);
        files.files["tune.dro"] = fixture::sineVoiceDro(500, 900, 0x0F);
        const std::vector<uint8_t> bytes = showfile::serializeShowFile(authoring::buildProject(files).show);
        const fs::path path = folder_ / (music ? "music.exe" : "silent.exe");
        writeFileAtomically(path, bytes);
        return path;
    }

    // The retraces (from 1) at whose moments the run keyed the voice on, up to `retraces`.
    static std::vector<uint64_t> keyOnDots(const fs::path& show, uint64_t retraces) {
        pc::OplWriteLog log;
        fixture::RunOptions options;
        options.maxRetraces = retraces;
        options.settings = host::defaultSettings();
        options.beforeRun = [&log](pc::VirtualPc& pc) { pc.setOplRecorder(&log); };
        fixture::runShow(showfile::parseShowFile(readWholeFile(show), show.string()), options);
        std::vector<uint64_t> dots;
        for (const pc::OplWrite& write : log.writes)
            if (write.index == 0xB0 && (write.value & 0x20)) dots.push_back(write.dot);
        return dots;
    }

    Result exportTo(const fs::path& show, const std::string& options, const fs::path& output) {
        return runRetrace("export " + show.string() + " " + options + " -o " + output.string());
    }

    fs::path folder_;
};

// The retrace (from 1) that had started last by `dot`.
uint64_t retraceAtDot(uint64_t dot) {
    return (dot - pc::retraceStartDots) / pc::dotsPerFrame + 1;
}

TEST_F(ExportSound, VideosCarryTheRunsSoundAsLongAsThePicturesWithTheNoteAtItsRetrace) {
    const fs::path show = writeShow(true);
    const std::vector<uint64_t> keyOns = keyOnDots(show, 400);
    ASSERT_FALSE(keyOns.empty());
    const uint64_t keyOnRetrace = retraceAtDot(keyOns[0]);
    ASSERT_GT(keyOnRetrace, 30u);
    // From 30 retraces before the note's, for 90.
    const uint64_t first = keyOnRetrace - 30, last = first + 89;
    const std::string span = "--from " + std::to_string(first) + " --to " + std::to_string(last);
    const fs::path wav = folder_ / "sound.wav";
    ASSERT_EQ(exportTo(show, span, wav).exitCode, 0);
    const std::vector<float> reference = wavLeft(wav);
    ASSERT_EQ(static_cast<int64_t>(reference.size()), sampleOfRetrace(90));
    const int64_t referenceOnset = onset(reference);
    ASSERT_EQ(retraceOfSample(referenceOnset) + static_cast<int64_t>(first), static_cast<int64_t>(keyOnRetrace));

    struct Case {
        const char* file;
        const char* options;
        AVCodecID picture, sound;
        int64_t onsetTolerance;  // samples: the lossy codecs smear an attack a little
    };
    const Case cases[] = {
        {"show.mp4", "--size 320x240", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, 24},
        {"lossless.mp4", "--size 320x240 --lossless", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, 24},
        {"slow.mp4", "--size 320x240 --fps 30", AV_CODEC_ID_H264, AV_CODEC_ID_AAC, 24},
        {"show.mkv", "--size 320x240", AV_CODEC_ID_FFV1, AV_CODEC_ID_FLAC, 0},
        {"show.webm", "--size 320x240", AV_CODEC_ID_VP9, AV_CODEC_ID_OPUS, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path video = folder_ / c.file;
        const Result result = exportTo(show, span + " " + c.options, video);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        const DecodedFile decoded = decode(video);
        EXPECT_EQ(decoded.picture, c.picture);
        ASSERT_EQ(decoded.sound, c.sound);
        EXPECT_EQ(decoded.sampleRate, sampleRate);
        EXPECT_EQ(decoded.channels, 2);
        // Frame n shows from n / rate: the pictures end at pictures x 48000 / rate.
        ASSERT_GT(decoded.rate.num, 0);
        const int64_t picturesEnd =
            (decoded.pictures * sampleRate * decoded.rate.den + decoded.rate.num / 2) / decoded.rate.num;
        EXPECT_EQ(static_cast<int64_t>(decoded.left.size()), picturesEnd);
        const int64_t soundOnset = onset(decoded.left);
        EXPECT_LE(std::abs(soundOnset - referenceOnset), c.onsetTolerance) << "the WAV's note at " << referenceOnset;
        EXPECT_EQ(retraceOfSample(soundOnset) + static_cast<int64_t>(first), static_cast<int64_t>(keyOnRetrace));
        if (c.onsetTolerance == 0) {
            EXPECT_TRUE(std::equal(decoded.left.begin(), decoded.left.end(), reference.begin()))
                << "lossless sound is the WAV's";
        }
    }
    // At the display's own rate the pictures are the span's retraces, and the sound its samples.
    EXPECT_EQ(static_cast<int64_t>(decode(folder_ / "show.mkv").left.size()), sampleOfRetrace(90));
}

// Two minutes of a tune that keys its note on again every 900 ms, one frame a second: the last
// note still starts at the sample its dot rounds to, so nothing adds up from frame to frame.
TEST_F(ExportSound, ANoteAfterTwoMinutesLandsAtItsSample) {
    const fs::path show = writeShow(true, true);
    constexpr uint64_t retraces = 120 * 125875 / 1796;
    const std::vector<uint64_t> keyOns = keyOnDots(show, retraces);
    ASSERT_GT(keyOns.size(), 100u);
    const fs::path video = folder_ / "long.mkv";
    const Result result = exportTo(show, "--to " + std::to_string(retraces) + " --fps 1 --size 16x16", video);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const DecodedFile decoded = decode(video);
    ASSERT_EQ(decoded.sound, AV_CODEC_ID_FLAC);
    EXPECT_EQ(static_cast<int64_t>(decoded.left.size()), decoded.pictures * sampleRate);
    // The file's sample 0 is retrace 1's start; the last note whose start the file holds.
    const uint64_t origin = pc::retraceStartDot(1);
    uint64_t lastKeyOn = 0;
    for (uint64_t dot : keyOns)
        if ((dot - origin) * sampleRate / pc::dotsPerSecond + 100 < decoded.left.size()) lastKeyOn = dot;
    const int64_t expected =
        static_cast<int64_t>(((lastKeyOn - origin) * sampleRate + pc::dotsPerSecond / 2) / pc::dotsPerSecond);
    ASSERT_GT(expected, 100 * sampleRate);
    // The note before it was released 400 ms earlier: silence up to this one. A voice at
    // full attenuation still gives -1 in its wave's negative half: sound is more than that.
    const int64_t found = onset(decoded.left, static_cast<size_t>(expected - sampleRate / 10), 2 / 32768.0f);
    EXPECT_GE(found, expected);
    EXPECT_LE(found, expected + 2);
}

TEST_F(ExportSound, FlacHoldsTheWavsSamples) {
    const fs::path show = writeShow(true);
    const fs::path wav = folder_ / "sound.wav", flac = folder_ / "sound.flac";
    ASSERT_EQ(exportTo(show, "--from 10 --to 150", wav).exitCode, 0);
    const Result result = exportTo(show, "--from 10 --to 150", flac);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_NE(result.output.find("the sound of retraces 10 to 150"), std::string::npos) << result.output;
    const DecodedFile decoded = decode(flac);
    EXPECT_EQ(decoded.sound, AV_CODEC_ID_FLAC);
    EXPECT_EQ(decoded.picture, AV_CODEC_ID_NONE);
    const std::vector<float> reference = wavLeft(wav);
    ASSERT_EQ(static_cast<int64_t>(reference.size()), sampleOfRetrace(141));
    EXPECT_TRUE(decoded.left == reference);
    EXPECT_GE(onset(reference), 0) << "the span holds the note";
}

// No sound track without music or with --mute; GIF and WebP say once that they leave the
// music out, and say nothing when nothing is left out.
TEST_F(ExportSound, WhatHasNoSoundTrack) {
    const fs::path music = writeShow(true), silent = writeShow(false);
    struct Case {
        fs::path show;
        const char* file;
        const char* options;
        bool leftOutSaid;
    };
    const Case cases[] = {
        {silent, "silent.mp4", "", false},     {silent, "silent.mkv", "", false},
        {silent, "silent.webm", "", false},    {music, "muted.mp4", "--mute", false},
        {music, "muted.mkv", "--mute", false}, {music, "muted.webm", "--mute", false},
        {music, "show.gif", "", true},         {music, "show.webp", "", true},
        {music, "muted.gif", "--mute", false}, {silent, "silent.webp", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path output = folder_ / c.file;
        const Result result = exportTo(c.show, std::string("--to 40 --size 64x48 ") + c.options, output);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        const std::string said = "holds no sound; the show's music is left out";
        const size_t at = result.output.find(said);
        EXPECT_EQ(at != std::string::npos, c.leftOutSaid) << result.output;
        if (at != std::string::npos) {
            EXPECT_EQ(result.output.find(said, at + 1), std::string::npos) << "said once: " << result.output;
            EXPECT_NE(result.output.find(output.string() + ": "), std::string::npos) << result.output;
        }
        const std::string extension = output.extension().string();
        if (extension == ".mp4" || extension == ".mkv" || extension == ".webm") {
            const DecodedFile decoded = decode(output);
            EXPECT_NE(decoded.picture, AV_CODEC_ID_NONE);
            EXPECT_EQ(decoded.sound, AV_CODEC_ID_NONE);
        }
    }
}

TEST_F(ExportSound, OptionsThatDoNotFitAreRefusedAndWriteNothing) {
    const fs::path music = writeShow(true), silent = writeShow(false);
    struct Case {
        fs::path show;
        const char* file;
        const char* options;
        std::string message;
    };
    const Case cases[] = {
        {music, "muted.flac", "--mute", "muted.flac: --mute: a .flac holds only the sound"},
        {music, "sized.flac", "--size 64x48", "sized.flac: --size shapes pictures, and a .flac holds only the sound"},
        {silent, "silent.flac", "",
         silent.string() + ": has no music: a .flac export needs a show with a [music] tune"},
        {music, "lossless.webm", "--lossless",
         "lossless.webm: --lossless: VP9 in WebM is lossy here; write .mkv for a lossless video"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path output = folder_ / c.file;
        const Result result = exportTo(c.show, std::string("--to 40 ") + c.options, output);
        EXPECT_EQ(result.exitCode, 1) << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
        EXPECT_FALSE(fs::exists(output));
    }
}

}  // namespace
