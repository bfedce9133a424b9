#include "showfile/show_music.h"

#include <cstring>

#include "common/input_error.h"
#include "showfile/dos_player.h"
#include "showfile/show_file.h"

namespace showfile {

namespace {

constexpr size_t musicFieldOffset = dos::playerImageOffset + offsetof(dos::PlayerHeader, musicParagraphs);

dos::PlayerHeader playerIn(const std::vector<uint8_t>& image) {
    dos::PlayerHeader header;
    if (image.size() >= dos::playerImageOffset + sizeof header) {
        std::memcpy(&header, image.data() + dos::playerImageOffset, sizeof header);
        if (header.magic == dos::playerMagic) return header;
    }
    return dosPlayerHeader();
}

}  // namespace

uint32_t musicImageOffset(const std::vector<uint8_t>& image) {
    return dos::playerImageOffset + 16u * dos::musicParagraphsAfter(playerIn(image));
}

void placeMusic(std::vector<uint8_t>& image, std::span<const uint8_t> music) {
    const dos::PlayerHeader player = playerIn(image);
    const uint16_t paragraphs = dos::musicParagraphsAfter(player);
    image.resize(dos::playerImageOffset + 16u * paragraphs, 0);
    image[musicFieldOffset] = static_cast<uint8_t>(paragraphs);
    image[musicFieldOffset + 1] = static_cast<uint8_t>(paragraphs >> 8);
    image.insert(image.end(), music.begin(), music.end());
}

MusicReading readMusicBlock(std::span<const uint8_t> music, const std::string& name) {
    MusicReading reading;
    const MusicFault opened = openMusicBlock(music.data(), static_cast<uint32_t>(music.size()), reading.block);
    if (opened != MusicFault::None) throw InputError(name, std::string("music block: ") + musicFaultText(opened));
    reading.summary = summariseMusic(reading.block);
    if (reading.summary.fault != MusicFault::None)
        throw InputError(name, std::string("music block: ") + musicFaultText(reading.summary.fault) + ", at byte " +
                                   std::to_string(reading.summary.faultOffset) + " of its event stream");
    if (reading.block.blockBytes != music.size())
        throw InputError(name, "music block: " + std::to_string(music.size() - reading.block.blockBytes) +
                                   " bytes after the block's end");
    return reading;
}

std::vector<uint8_t> takeMusic(std::vector<uint8_t>& image, const std::string& name) {
    if (image.size() < musicFieldOffset + 2) return {};
    dos::PlayerHeader player;
    std::memcpy(&player, image.data() + dos::playerImageOffset, sizeof player);
    if (player.magic != dos::playerMagic || player.musicParagraphs == 0) return {};
    // Players from before the field have code in its place: only a block that starts with
    // its signature is one.
    const size_t offset = dos::playerImageOffset + 16u * player.musicParagraphs;
    if (offset + 4 > image.size() || std::memcmp(image.data() + offset, &musicMagic, 4) != 0) return {};
    std::vector<uint8_t> music(image.begin() + offset, image.end());
    readMusicBlock(music, name);
    if (image.size() > musicMemoryLimit)
        throw InputError(name, "the show and its music block take " + std::to_string(image.size()) +
                                   " bytes of memory, past the " + std::to_string(musicMemoryLimit) +
                                   " (560 KB) a show may take");
    image.resize(offset);
    return music;
}

void checkMusicFits(const ShowImage& show, const std::string& name) {
    if (show.music.empty()) return;
    const uint64_t offset = musicImageOffset(show.image), end = offset + show.music.size();
    if (end <= musicMemoryLimit) return;
    throw InputError(name, "the music block is " + std::to_string(show.music.size()) + " bytes; it starts " +
                               std::to_string(offset) + " bytes into the show's memory, so the show would need " +
                               std::to_string(end) + " bytes, past the " + std::to_string(musicMemoryLimit) +
                               " (560 KB) a show may take; at most " + std::to_string(musicMemoryLimit - offset) +
                               " bytes of music fit");
}

}  // namespace showfile
