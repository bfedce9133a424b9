#pragma once
// The file formats `retrace export` writes, chosen by the output's extension: one row of
// the table per format, each with its writer and what it takes by default.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "render/frame_schedule.h"
#include "render/frame_sink.h"

struct ExportSettings {
    render::FrameSize size;
    render::FrameRate rate;
    bool lossless = false;
    bool loop = true;
    std::string quality = "veryfast";  // x264's preset
    // The dot at which the span's first retrace starts, where a sound file's time begins.
    uint64_t firstDot = 0;
    // The show has music and --mute is not given: a video carries the sound.
    bool withSound = false;
};

struct ExportFormat {
    std::string_view extension;  // lower case, with its dot
    std::string_view description;
    render::FrameRate defaultRate;
    render::FrameSize fourByThree;  // default frame sizes for each aspect
    render::FrameSize square;
    // The fewest retraces between two frames the format shows faithfully.
    unsigned shortestGap;
    std::unique_ptr<render::FrameSink> (*open)(std::FILE* out, const std::filesystem::path& name,
                                               const ExportSettings& settings);
    // Takes more than 256 colours a frame, as the CRT look needs.
    bool fullColour = true;
    // Holds the show's sound alone, so the show needs music and the frame options do not apply.
    bool sound = false;
    // Has no place for sound: a show's music is left out.
    bool silent = false;
};

std::span<const ExportFormat> exportFormats();
// The row for the file's extension (in any case), or null.
const ExportFormat* findExportFormat(const std::filesystem::path& file);
// "GIF (.gif), ..." for help and messages.
std::string describeExportFormats();
