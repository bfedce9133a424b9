#pragma once
// The DOS player that retrace carries, built from the core for 16-bit real mode, and its
// placement in a show's load image.
#include <cstdint>
#include <span>

#include "machine/dos/player_layout.h"

namespace showfile {

class ShowImage;

std::span<const uint8_t> dosPlayer();
dos::PlayerHeader dosPlayerHeader();

// Puts the player into the show: the blocks keep their image offsets, the player's segment
// starts at dos::playerImageOffset, the code area at the start of the image is cleared, and
// the MZ header's entry point, stack and memory needs are set for the player.
void installDosPlayer(ShowImage& show);

}  // namespace showfile
