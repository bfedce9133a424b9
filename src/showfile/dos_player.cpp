#include "showfile/dos_player.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "showfile/show_file.h"

extern "C" const unsigned char retraceDosPlayer[];
extern "C" const size_t retraceDosPlayerSize;

namespace showfile {

namespace {

void putWord(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

std::span<const uint8_t> dosPlayer() {
    return {retraceDosPlayer, retraceDosPlayerSize};
}

dos::PlayerHeader dosPlayerHeader() {
    dos::PlayerHeader header;
    if (retraceDosPlayerSize < sizeof header) throw std::logic_error("the embedded DOS player is too short");
    std::memcpy(&header, retraceDosPlayer, sizeof header);
    if (header.magic != dos::playerMagic || header.fileBytes != retraceDosPlayerSize ||
        header.stackBottom < header.fileBytes || header.stackTop <= header.stackBottom)
        throw std::logic_error("the embedded DOS player has no valid header");
    return header;
}

void installDosPlayer(ShowImage& show) {
    const dos::PlayerHeader player = dosPlayerHeader();
    show.image.resize(loadImageBytes, 0);
    show.image.resize(dos::playerImageOffset, 0);
    std::fill(show.image.begin(), show.image.begin() + fontSheetImageOffset, 0);
    const std::span<const uint8_t> code = dosPlayer();
    show.image.insert(show.image.end(), code.begin(), code.end());

    constexpr uint16_t playerParagraph = dos::playerImageOffset >> 4;
    const uint32_t uninitialisedBytes = player.stackTop - player.fileBytes;
    putWord(show.header, 6, 0);  // no relocations: the player finds its segments from CS and the PSP
    putWord(show.header, 10, static_cast<uint16_t>((uninitialisedBytes + 15) / 16));
    putWord(show.header, 14, playerParagraph);
    putWord(show.header, 16, player.stackTop);
    putWord(show.header, 18, 0);
    putWord(show.header, 20, player.entry);
    putWord(show.header, 22, playerParagraph);
}

}  // namespace showfile
