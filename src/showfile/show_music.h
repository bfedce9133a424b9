#pragma once
// The music block in a show's load image: after the player's whole memory (code, data,
// variables and stacks), on the paragraph the player's header names in musicParagraphs.
// A show without music has 0 there and no block, and its bytes are those of a silent show.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "music/music_stream.h"

namespace showfile {

class ShowImage;

// The most memory a show with music may take from its load image's first byte to the
// music block's last: 560 KB. The virtual PC holds 576 KB from segment 0x1000 to video
// memory at 0xA0000; DOS with its drivers leaves about 560 to 600 KB, from which the PSP
// and the environment come too.
constexpr uint32_t musicMemoryLimit = 560 * 1024;

// Where the block lies in the image of the player that `image` holds (or the one retrace
// carries, for an image without a player).
uint32_t musicImageOffset(const std::vector<uint8_t>& image);

// Pads the image with zeros up to the block's place, names it in the player's header and
// appends the block.
void placeMusic(std::vector<uint8_t>& image, std::span<const uint8_t> music);

// Takes the block the player's header names out of a show file's image, leaving the image
// as placeMusic found it. A block that does not read is an InputError naming `name`.
std::vector<uint8_t> takeMusic(std::vector<uint8_t>& image, const std::string& name);

// The block read and walked; faults as InputError naming `name`.
struct MusicReading {
    MusicBlockView block;
    MusicSummary summary;
};
MusicReading readMusicBlock(std::span<const uint8_t> music, const std::string& name);

// A show whose music would not fit beside it in memory is an InputError naming the sizes.
void checkMusicFits(const ShowImage& show, const std::string& name);

}  // namespace showfile
