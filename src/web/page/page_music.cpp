/*
 * Stamps the card's register writes with sample numbers, and looks in a load image for the
 * player's header to tell whether it has music.
 */
#include "web/page/page_music.h"

#include <cstring>

#include "machine/dos/player_layout.h"
#include "pc/timing.h"

namespace web {

namespace {
constexpr uint64_t musicSampleRate = 48000;
}

uint32_t musicSampleAtDot(uint64_t dot) {
    // Adding half the divisor makes the integer division round to the nearest sample.
    return static_cast<uint32_t>((dot * musicSampleRate + pc::dotsPerSecond / 2) / pc::dotsPerSecond);
}

void PageMusic::oplWritten(const pc::OplWrite& write) {
    // Index 0xB0 with value 0x2A is packed as 0xB02A.
    writes.push_back({musicSampleAtDot(write.dot), uint32_t{write.index} << 8 | write.value});
}

bool hasMusic(const std::vector<uint8_t>& loadImage) {
    // A shorter image cannot hold the whole header that is copied out below.
    if (loadImage.size() < dos::playerImageOffset + sizeof(dos::PlayerHeader)) return false;
    dos::PlayerHeader header;
    std::memcpy(&header, loadImage.data() + dos::playerImageOffset, sizeof header);
    return header.magic == dos::playerMagic && header.musicParagraphs != 0;
}

}  // namespace web
