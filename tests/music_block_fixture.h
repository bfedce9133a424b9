#pragma once
// Music blocks written by hand, and show files carrying one after their player where the
// show writer puts it.
#include <array>
#include <cstdint>
#include <vector>

#include "music/music_block.h"
#include "showfile/show_file.h"

namespace fixture {

struct Tune {
    uint8_t flags = 0;
    uint16_t pitDivisor = defaultMusicPitDivisor;
    std::vector<std::array<uint8_t, musicInstrumentBytes>> instruments;
    std::vector<uint8_t> stream;
    uint32_t loopOffset = 0;
};

std::vector<uint8_t> musicBlock(const Tune& tune);

// The show file of `show` with `block` at musicParagraphsAfter of the player, the player's
// header naming it, and the MZ header's size and memory fixed to match.
std::vector<uint8_t> showFileWithMusic(const showfile::ShowImage& show, const std::vector<uint8_t>& block);

// A chord on `voices` voices (all nine by default) every `ticks` ticks, each voice keyed off
// and on again with a new pitch (three writes a voice), looping.
Tune denseTune(uint8_t ticks, uint8_t voices = musicVoices);

}  // namespace fixture
