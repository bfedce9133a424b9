#include "app/export_formats.h"

#include <algorithm>
#include <cctype>

#include "common/input_error.h"
#include "display/frame_geometry.h"
#include "render/flac_writer.h"
#include "render/gif_writer.h"
#include "render/sound_writer.h"
#include "render/video_writer.h"
#include "render/webp_writer.h"

namespace {

std::unique_ptr<render::FrameSink> openGif(std::FILE* out, const std::filesystem::path& name,
                                           const ExportSettings& settings) {
    return render::openGifWriter(out, name,
                                 render::GifSettings{settings.size.width, settings.size.height, settings.loop});
}

// A video's settings, with its sound track in `sound` when the show has music to carry.
render::VideoSettings videoSettings(const ExportSettings& settings, render::VideoCodec codec, const char* container,
                                    render::AudioCodec sound) {
    render::VideoSettings video{settings.size.width, settings.size.height, settings.rate, codec,
                                container,           settings.quality};
    if (settings.withSound) video.sound = sound;
    video.soundOrigin = settings.firstDot;
    return video;
}

std::unique_ptr<render::FrameSink> openMp4(std::FILE* out, const std::filesystem::path& name,
                                           const ExportSettings& settings) {
    return render::openVideoWriter(
        out, name,
        videoSettings(settings, settings.lossless ? render::VideoCodec::H264Lossless : render::VideoCodec::H264, "mp4",
                      render::AudioCodec::Aac));
}

std::unique_ptr<render::FrameSink> openMatroska(std::FILE* out, const std::filesystem::path& name,
                                                const ExportSettings& settings) {
    return render::openVideoWriter(
        out, name, videoSettings(settings, render::VideoCodec::Ffv1, "matroska", render::AudioCodec::Flac));
}

std::unique_ptr<render::FrameSink> openWebm(std::FILE* out, const std::filesystem::path& name,
                                            const ExportSettings& settings) {
    if (settings.lossless)
        throw InputError(name, "--lossless: VP9 in WebM is lossy here; write .mkv for a lossless video");
    return render::openVideoWriter(out, name,
                                   videoSettings(settings, render::VideoCodec::Vp9, "webm", render::AudioCodec::Opus));
}

std::unique_ptr<render::FrameSink> openWebp(std::FILE* out, const std::filesystem::path& name,
                                            const ExportSettings& settings) {
    return render::openWebpWriter(out, name,
                                  render::WebpSettings{settings.size.width, settings.size.height, settings.loop});
}

std::unique_ptr<render::FrameSink> openWav(std::FILE* out, const std::filesystem::path& name,
                                           const ExportSettings& settings) {
    return std::make_unique<render::SoundSink>(out, name, settings.firstDot);
}

std::unique_ptr<render::FrameSink> openFlac(std::FILE* out, const std::filesystem::path& name,
                                            const ExportSettings& settings) {
    return render::openFlacWriter(out, name, settings.firstDot);
}

// Every second retrace: GIF delays count hundredths of a second and browsers slow down
// anything under two, so 3 and 2 alternate to keep the time line.
constexpr render::FrameRate halfRetraceRate{render::retraceRate.numerator, render::retraceRate.denominator * 2};

// A frame `columnsPerPixel` dots across for each of mode 0x13's pixels, at either aspect.
constexpr render::FrameSize frameSize(display::Aspect aspect, unsigned columnsPerPixel) {
    const display::Size size = display::exportFrameSize(aspect, columnsPerPixel);
    return {static_cast<unsigned>(size.width), static_cast<unsigned>(size.height)};
}
constexpr display::Aspect monitor = display::Aspect::Monitor, square = display::Aspect::SquarePixels;

// 640 x 480 keeps a GIF small; mode 0x13's rows become 2 and 3 lines there. A video's
// 1600 x 1200 is 5 x 6 dots per pixel, so that yuv420p's shared colour of 2 x 2 dots
// blurs at most one column of dots at a pixel's edge; square pixels are 4 x 4 dots.
const ExportFormat formats[] = {
    {".gif", "GIF", halfRetraceRate, frameSize(monitor, 2), frameSize(square, 2), 2, openGif, false, false, true},
    {".mp4", "MP4 H.264 with AAC sound (lossless picture with --lossless)", render::retraceRate, frameSize(monitor, 5),
     frameSize(square, 4), 1, openMp4},
    {".mkv", "lossless FFV1 with FLAC sound in Matroska", render::retraceRate, frameSize(monitor, 5),
     frameSize(square, 4), 1, openMatroska},
    {".webm", "WebM VP9 with Opus sound, for the web", render::retraceRate, frameSize(monitor, 5), frameSize(square, 4),
     1, openWebm},
    {".webp", "animated lossless WebP", render::retraceRate, frameSize(monitor, 2), frameSize(square, 2), 1, openWebp,
     true, false, true},
    {".wav", "the show's sound alone in WAV", render::retraceRate, {16, 16}, {16, 16}, 1, openWav, true, true},
    {".flac", "the show's sound alone in FLAC", render::retraceRate, {16, 16}, {16, 16}, 1, openFlac, true, true},
};

}  // namespace

std::span<const ExportFormat> exportFormats() {
    return formats;
}

const ExportFormat* findExportFormat(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const ExportFormat& format : formats)
        if (format.extension == extension) return &format;
    return nullptr;
}

std::string describeExportFormats() {
    std::string text;
    for (const ExportFormat& format : formats) {
        if (!text.empty()) text += ", ";
        text += std::string(format.description) + " (" + std::string(format.extension) + ")";
    }
    return text;
}
