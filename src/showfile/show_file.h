#pragma once
// Show files: DOS executables in the MZ format whose load image carries the three blocks
// at their fixed image offsets.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "show/show_data.h"

namespace showfile {

constexpr uint16_t headerParagraphs = 32;

class ShowImage {
public:
    // The MZ header as it stands in the file, relocation table included.
    std::vector<uint8_t> header;
    // The load image: everything after the header up to the end the header gives.
    std::vector<uint8_t> image;
    // The music block (music/music_block.h), empty for a silent show. It is kept apart from
    // the image and placed after the player whenever the image is written or run.
    std::vector<uint8_t> music;

    ShowData& data();
    const ShowData& data() const;
    FontSheet& fontSheet();
    const FontSheet& fontSheet() const;
    PictureBlock& picture();
    const PictureBlock& picture() const;

    // The load image as the player runs it: at least up to the top of the stack, with the
    // music block in its place.
    std::vector<uint8_t> runnableImage() const;
};

// The faults are thrown as InputError naming `name`.
ShowImage parseShowFile(std::span<const uint8_t> bytes, const std::string& name);
ShowImage readShowFile(const std::filesystem::path& file);
std::vector<uint8_t> serializeShowFile(const ShowImage& show);
void writeShowFile(const std::filesystem::path& file, const ShowImage& show);

// A show with a 512-byte header, the player in front, every working field at its start
// value and every configuration field at the values of a plain, valid show.
ShowImage blankShow();

}  // namespace showfile
