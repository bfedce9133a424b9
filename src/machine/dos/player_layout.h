#pragma once
// How the DOS player sits in a show's load image. The player is one 64 KB segment of code,
// data and stack that starts at a paragraph of the load image; CS, DS, ES and SS all hold
// that paragraph, as the 16-bit code the compiler emits takes DS = ES = SS for granted.
// Its first bytes are a PlayerHeader, which the show writer reads to fill in the MZ header.
#include <stdint.h>

namespace dos {

// Right after the stack paragraph of the show's layout, on the next paragraph boundary.
constexpr uint32_t playerImageOffset = 0x2EAA0;
constexpr uint32_t playerMagic = 0x4C505452;  // "RTPL"

struct PlayerHeader {
    uint32_t magic;
    // IP at entry, relative to the player's segment.
    uint16_t entry;
    // The first byte the player writes: its data, its variables and its stacks follow.
    uint16_t writableStart;
    // The end of the bytes the file carries; the variables and stacks after it are cleared
    // or set up at start-up.
    uint16_t fileBytes;
    // SP at entry: the top of the stack and the end of the player's memory.
    uint16_t stackTop;
    // The lowest byte of the stack; start-up leaves it as DOS handed it over.
    uint16_t stackBottom;
    // Where the show's music block starts, in paragraphs from the player's segment, or 0
    // when the show has no music. The player leaves it 0; the show writer fills it in.
    uint16_t musicParagraphs;
};
static_assert(sizeof(PlayerHeader) == 16, "PlayerHeader is the 16 bytes the player starts with");

// The music block follows the player's whole memory (code, data, variables and stacks), so
// that nothing the player writes can reach it.
constexpr uint16_t musicParagraphsAfter(const PlayerHeader& header) {
    return static_cast<uint16_t>((header.stackTop + 15u) >> 4);
}

}  // namespace dos
