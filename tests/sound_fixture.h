#pragma once
// Sound for the player's tests: a tune of sine notes as the card's writes, and where notes
// start in 48 kHz stereo samples.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/opl2.h"

namespace fixture {

uint64_t dotAtMilliseconds(uint64_t milliseconds);

// Voice 0's carrier alone as a sine, its attack instant and its release the fastest: keyed
// on at each of `onsets` (milliseconds) and off `length` after, so each onset follows silence.
std::vector<pc::OplWrite> sineNotes(const std::vector<uint64_t>& onsets, uint64_t length);

// The frames of interleaved left and right samples at which the sound starts after at least
// 5 ms of silence.
std::vector<size_t> soundOnsets(const std::vector<int16_t>& interleaved);

}  // namespace fixture
