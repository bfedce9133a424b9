#pragma once
// The forms a recorded run is written in, as render and export write them: one row of the
// table per form, each with its writer and what it takes by default. export chooses a row by
// the output's extension, render by its options.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/atomic_file.h"
#include "display/look.h"
#include "render/frame_schedule.h"
#include "render/frame_sink.h"
#include "render/scaled_picture.h"

namespace pc {
class VirtualPc;
}

struct ExportSettings {
    render::FrameSize size;
    render::FrameRate rate;
    display::Look look = display::Look::Sharp;
    bool lossless = false;
    bool loop = true;
    std::string quality = "veryfast";  // x264's preset
    // The dot at which the span's first retrace starts, where a sound file's time begins.
    uint64_t firstDot = 0;
    // For a sequence of files: the folder they go into, and the PC whose video memory the
    // raw form reads. Both outlive the sink.
    const OutputFolder* folder = nullptr;
    const pc::VirtualPc* pc = nullptr;
};

enum class ExportKind {
    File,    // one file, written whole or not at all (`out` is open for it)
    Folder,  // a file for each frame in ExportSettings::folder (`out` is null)
    Page,    // the show itself in a page that plays it; no run, no frames
};

struct ExportFormat {
    std::string_view name;       // how a command's options name the row: "gif", "png", "raw"
    std::string_view extension;  // lower case, with its dot; empty for a folder
    std::string_view description;
    ExportKind kind = ExportKind::File;
    render::FrameRate defaultRate = render::retraceRate;
    render::FrameSize fourByThree;  // default frame sizes for each aspect (the CRT look's for a folder)
    render::FrameSize square;
    // The fewest retraces between two frames the format shows faithfully.
    unsigned shortestGap = 1;
    std::unique_ptr<render::FrameSink> (*open)(std::FILE* out, const std::filesystem::path& name,
                                               const ExportSettings& settings) = nullptr;
    // Takes more than 256 colours a frame, as the CRT look needs.
    bool fullColour = true;
    // Holds the show's sound alone, so the show needs music and the frame options do not apply.
    bool sound = false;
    // A page: whether this retrace has the page's player, and the writer of the page.
    bool (*available)() = nullptr;
    void (*writePage)(std::span<const uint8_t> loadImage, std::string_view title, const std::filesystem::path& output,
                      bool ansiSys) = nullptr;
    // A second extension for the same row.
    std::string_view alias = {};
};

std::span<const ExportFormat> exportFormats();
// The row export writes for the file's extension (in any case), or null.
const ExportFormat* findExportFormat(const std::filesystem::path& file);
// The row of the given name; every name a command asks for is in the table.
const ExportFormat& exportFormatNamed(std::string_view name);
// "GIF (.gif), ..." of the single-file formats, for help and messages.
std::string describeExportFormats();
// "GIF every second retrace, 35.043; the others every retrace, 70.086": the default rates of
// the formats of frames.
std::string describeDefaultRates();
