// The DOS player in the show files retrace writes: where it lies, what the MZ header says
// about it, and that a show written again carries this player whatever it came with.
#include <gtest/gtest.h>

#include <algorithm>

#include "show_fixture.h"
#include "showfile/dos_player.h"
#include "showfile/show_file.h"

namespace {

uint16_t word(const std::vector<uint8_t>& bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

TEST(DosShowFile, TheHeaderEntersThePlayerAfterTheStackParagraph) {
    const std::vector<uint8_t> file = showfile::serializeShowFile(fixture::plainShow());
    const dos::PlayerHeader player = showfile::dosPlayerHeader();
    const size_t header = size_t{word(file, 8)} * 16;
    EXPECT_EQ(word(file, 6), 0) << "relocations";
    EXPECT_EQ(word(file, 0x16), dos::playerImageOffset >> 4) << "CS";
    EXPECT_EQ(word(file, 0x14), player.entry) << "IP";
    EXPECT_EQ(word(file, 0x0E), dos::playerImageOffset >> 4) << "SS";
    EXPECT_EQ(word(file, 0x10), player.stackTop) << "SP";
    EXPECT_GE(size_t{word(file, 0x0A)} * 16, size_t{player.stackTop} - player.fileBytes) << "memory after the image";
    EXPECT_GE(dos::playerImageOffset, loadImageBytes) << "after the stack paragraph";
    EXPECT_EQ(file.size(), header + dos::playerImageOffset + player.fileBytes);
    const std::span<const uint8_t> code = showfile::dosPlayer();
    EXPECT_TRUE(std::equal(code.begin(), code.end(), file.begin() + header + dos::playerImageOffset));
}

TEST(DosShowFile, WritingAgainPutsThisPlayerInAndKeepsTheBlocks) {
    showfile::ShowImage show = fixture::plainShow();
    // A show from elsewhere: other code at the image's start, something after the stack.
    std::fill(show.image.begin(), show.image.begin() + fontSheetImageOffset, 0x90);
    show.image.resize(loadImageBytes);
    show.image.insert(show.image.end(), 5000, 0xCC);
    const showfile::ShowImage written = showfile::parseShowFile(showfile::serializeShowFile(show), "again.exe");
    EXPECT_TRUE(std::all_of(written.image.begin(), written.image.begin() + fontSheetImageOffset, [](uint8_t b) {
        return b == 0;
    })) << "the code area at the image's start is cleared";
    EXPECT_TRUE(std::equal(show.image.begin() + fontSheetImageOffset, show.image.begin() + loadImageBytes,
                           written.image.begin() + fontSheetImageOffset))
        << "the blocks and the stack paragraph stay as they were";
    EXPECT_EQ(written.image.size(), dos::playerImageOffset + showfile::dosPlayer().size());
    EXPECT_EQ(showfile::serializeShowFile(written), showfile::serializeShowFile(show));
}

}  // namespace
