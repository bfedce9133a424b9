/*
 * Keeps one constant table with a row for each form a run or show can be written in, and answers
 * lookups and help text from it. A caller finds a row by extension or name, fills an
 * ExportSettings and calls the row's open pointer to get a sink for frames; the page row has
 * writePage instead and leaves open null. The picture formats put a scaler in front of their
 * writer, while the WAV and PNG sinks are built directly. The lookups and descriptions go by a
 * row's fields, so what its kind, alias and sound say decides where it turns up.
 */
#include "app/export_formats.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "display/frame_geometry.h"
#include "render/gif_writer.h"
#include "render/png_sequence.h"
#include "render/sound_writer.h"
#include "render/video_writer.h"
#include "render/webp_writer.h"
#include "web/show_page.h"

namespace {

// Frames reach the writer through this sink, which takes over its ownership. Scaler and writer
// must agree on the frame size, so the openers below give their writer the same settings.size that
// is used here.
std::unique_ptr<render::FrameSink> scaled(const ExportSettings& settings, std::unique_ptr<render::PictureSink> writer) {
    return std::make_unique<render::ScalingSink>(settings.size, settings.look, std::move(writer));
}

// The signature has to match ExportFormat::open exactly, because the table stores a plain function
// pointer.
std::unique_ptr<render::FrameSink> openGif(std::FILE* out, const std::filesystem::path& name,
                                           const ExportSettings& settings) {
    return scaled(settings,
                  render::openGifWriter(out, name,
                                        render::GifSettings{settings.size.width, settings.size.height, settings.loop}));
}

// Lossless output is a matter of the codec alone: the container stays MP4, and the preset in
// settings.quality is passed with either codec.
std::unique_ptr<render::FrameSink> openMp4(std::FILE* out, const std::filesystem::path& name,
                                           const ExportSettings& settings) {
    return scaled(settings, render::openVideoWriter(
                                out, name,
                                {settings.size.width, settings.size.height, settings.rate,
                                 settings.lossless ? render::VideoCodec::H264Lossless : render::VideoCodec::H264, "mp4",
                                 settings.quality}));
}

// FFV1 is lossless by nature, so settings.lossless is not consulted, and the preset, which belongs
// to x264, is left at its default.
std::unique_ptr<render::FrameSink> openMatroska(std::FILE* out, const std::filesystem::path& name,
                                                const ExportSettings& settings) {
    return scaled(settings, render::openVideoWriter(out, name,
                                                    {settings.size.width, settings.size.height, settings.rate,
                                                     render::VideoCodec::Ffv1, "matroska"}));
}

std::unique_ptr<render::FrameSink> openWebp(std::FILE* out, const std::filesystem::path& name,
                                            const ExportSettings& settings) {
    return scaled(settings,
                  render::openWebpWriter(
                      out, name, render::WebpSettings{settings.size.width, settings.size.height, settings.loop}));
}

// A sound file has no picture to scale, so the sink is returned without a scaler and the size and
// look are not passed on.
std::unique_ptr<render::FrameSink> openWav(std::FILE* out, const std::filesystem::path& name,
                                           const ExportSettings& settings) {
    return std::make_unique<render::SoundSink>(out, name, settings.firstDot);
}

// The form is a template argument rather than a parameter so that each instantiation still fits
// the table's function pointer. The FILE is ignored, since a folder form opens its own files.
template <render::PngForm form>
std::unique_ptr<render::FrameSink> openPngSequence(std::FILE*, const std::filesystem::path&,
                                                   const ExportSettings& settings) {
    // Just the scan-out form turns into the CRT one: with Look::Crt, ScanOut becomes CrtLook, but
    // VideoMemory stays as it is, because raw pixels have no look.
    const render::PngForm chosen =
        form == render::PngForm::ScanOut && settings.look == display::Look::Crt ? render::PngForm::CrtLook : form;
    // Both pointers are dereferenced here, so a caller opening a folder row must have set folder
    // and pc, which are null by default.
    return std::make_unique<render::PngSequence>(*settings.folder, chosen, settings.size, *settings.pc);
}

// Every second retrace: GIF delays count hundredths of a second and browsers slow down
// anything under two, so 3 and 2 alternate to keep the time line.
constexpr render::FrameRate halfRetraceRate{render::retraceRate.numerator, render::retraceRate.denominator * 2};

// A frame `columnsPerPixel` dots across for each of mode 0x13's pixels, at either aspect.
constexpr render::FrameSize frameSize(display::Aspect aspect, unsigned columnsPerPixel) {
    // For the monitor's aspect, 5 columns a pixel give 320 x 5 = 1600 dots across and 1200 lines;
    // with square pixels, 4 columns give 1280 x 800.
    const display::Size size = display::exportFrameSize(aspect, columnsPerPixel);
    return {static_cast<unsigned>(size.width), static_cast<unsigned>(size.height)};
}
constexpr display::Aspect monitor = display::Aspect::Monitor, square = display::Aspect::SquarePixels;

// 640 x 480 keeps a GIF small; mode 0x13's rows become 2 and 3 lines there. A video's
// 1600 x 1200 is 5 x 6 dots per pixel, so that yuv420p's shared colour of 2 x 2 dots
// blurs at most one column of dots at a pixel's edge; square pixels are 4 x 4 dots. The PNG
// files keep the scan-out's own size; their CRT look is 4:3 at three rows a scan line.
const ExportFormat formats[] = {
    {.name = "gif",
     .extension = ".gif",
     .description = "GIF",
     .defaultRate = halfRetraceRate,
     .fourByThree = frameSize(monitor, 2),
     .square = frameSize(square, 2),
     .shortestGap = 2,
     .open = openGif,
     .fullColour = false},
    {.name = "mp4",
     .extension = ".mp4",
     .description = "MP4 H.264 (lossless with --lossless)",
     .fourByThree = frameSize(monitor, 5),
     .square = frameSize(square, 4),
     .open = openMp4},
    {.name = "mkv",
     .extension = ".mkv",
     .description = "lossless FFV1 in Matroska",
     .fourByThree = frameSize(monitor, 5),
     .square = frameSize(square, 4),
     .open = openMatroska},
    {.name = "webp",
     .extension = ".webp",
     .description = "animated lossless WebP",
     .fourByThree = frameSize(monitor, 2),
     .square = frameSize(square, 2),
     .open = openWebp},
    {.name = "wav",
     .extension = ".wav",
     .description = "the show's sound alone in WAV",
     .fourByThree = {16, 16},
     .square = {16, 16},
     .open = openWav,
     .sound = true},
    {.name = "png",
     .description = "PNG files of the scan-out",
     .kind = ExportKind::Folder,
     .fourByThree = frameSize(monitor, 5),
     .square = frameSize(monitor, 5),
     .open = openPngSequence<render::PngForm::ScanOut>},
    {.name = "raw",
     .description = "PNG files of mode 0x13's video memory",
     .kind = ExportKind::Folder,
     .open = openPngSequence<render::PngForm::VideoMemory>,
     .fullColour = false},
    {.name = "html",
     .extension = ".html",
     .description = "a web page that plays the show",
     .kind = ExportKind::Page,
     .available = web::hasShowPagePlayer,
     .writePage = web::writeShowPage,
     .alias = ".htm"},
};

// The cast to unsigned char matters: toupper is undefined for the negative values a plain char can
// hold.
std::string upperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// The rate's numerator must not be zero, as the step is found by dividing by it. Half the retrace
// rate gives step 2 and "every second retrace, 35.043"; the full rate gives step 1, whose ordinal
// is empty, hence "every retrace, 70.086".
std::string describeRate(render::FrameRate rate) {
    const char* ordinals[] = {"", "", "second ", "third "};
    // Whole fractions of the retrace rate are named by their step.
    const uint64_t step =
        rate.denominator * render::retraceRate.numerator / (rate.numerator * render::retraceRate.denominator);
    // The division above drops its remainder, so the step is multiplied back to see whether it was
    // exact. For 30 frames a second the step comes out as 2, but 2 x 30 is not 70.086, and the
    // rate is given as "30.000" alone.
    const bool whole =
        step * rate.numerator * render::retraceRate.denominator == rate.denominator * render::retraceRate.numerator;
    char hertz[32];
    std::snprintf(hertz, sizeof hertz, "%.3f", static_cast<double>(rate.numerator) / rate.denominator);
    // A rate above the retrace rate has step 0 and names no retrace, so the first ordinal is never
    // read.
    if (!whole || step == 0) return hertz;
    // Steps past the list get a number, as in "every 4th retrace".
    const std::string nth = step < std::size(ordinals) ? ordinals[step] : std::to_string(step) + "th ";
    return "every " + nth + "retrace, " + hertz;
}

// Cross-multiplying compares the values and not the terms, without rounding: 70/2 equals 35/1
// because 70 x 1 = 35 x 2.
bool sameRate(render::FrameRate a, render::FrameRate b) {
    return a.numerator * b.denominator == b.numerator * a.denominator;
}

}  // namespace

// The span looks into the static table, so it and pointers to its rows stay valid while the
// program runs.
std::span<const ExportFormat> exportFormats() {
    return formats;
}

const ExportFormat* findExportFormat(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // This has to come before the search: a row without a second extension has an empty alias, so
    // a file with no extension would otherwise match the first row, GIF.
    if (extension.empty()) return nullptr;
    // Folder rows are passed over because no file name stands for them. The page row does take
    // part, so "SHOW.HTM" is lowered to ".htm" and finds html through its alias.
    for (const ExportFormat& format : formats)
        if (format.kind != ExportKind::Folder && (format.extension == extension || format.alias == extension))
            return &format;
    return nullptr;
}

// The comparison is case-sensitive. A name that is not found is a mistake in the program rather
// than in the user's input, hence logic_error.
const ExportFormat& exportFormatNamed(std::string_view name) {
    for (const ExportFormat& format : formats)
        if (format.name == name) return format;
    throw std::logic_error("no export format named " + std::string(name));
}

std::string describeExportFormats() {
    std::string text;
    for (const ExportFormat& format : formats) {
        // Folders have no extension to show and the page is no recorded run, so both are left out;
        // WAV counts as a file and is listed.
        if (format.kind != ExportKind::File) continue;
        if (!text.empty()) text += ", ";
        text += std::string(format.description) + " (" + std::string(format.extension) + ")";
    }
    return text;
}

// Names just the formats whose default differs from the retrace rate, which in the present table
// is GIF. WAV is skipped, as it has no frames.
std::string describeDefaultRates() {
    std::string text;
    for (const ExportFormat& format : formats)
        if (format.kind == ExportKind::File && !format.sound && !sameRate(format.defaultRate, render::retraceRate))
            text += upperCase(format.name) + " " + describeRate(format.defaultRate) + "; ";
    // With no exception named there is nothing for "the others" to contrast with, so the words are
    // dropped.
    return text + (text.empty() ? "" : "the others ") + describeRate(render::retraceRate);
}
