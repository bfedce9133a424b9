// Reading and writing show files, and the faults a file that is not a show reports.
#include "showfile/show_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/atomic_file.h"
#include "common/input_error.h"
#include "showfile/dos_player.h"

namespace {

std::vector<uint8_t> validFile() {
    return showfile::serializeShowFile(showfile::blankShow());
}

void putWord(std::vector<uint8_t>& bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

TEST(ShowFile, RoundTripKeepsEveryByte) {
    const std::vector<uint8_t> bytes = validFile();
    const showfile::ShowImage show = showfile::parseShowFile(bytes, "show.exe");
    EXPECT_EQ(show.header.size(), 512u);
    EXPECT_EQ(show.image.size(), dos::playerImageOffset + showfile::dosPlayer().size());
    EXPECT_EQ(showfile::serializeShowFile(show), bytes);
    EXPECT_EQ(uint16_t{show.data().scriptPos}, 0xFFFF);
    EXPECT_EQ(uint16_t{show.data().cycleTop}, 0xFFFF);
}

TEST(ShowFile, BlocksLieAtTheirImageOffsets) {
    showfile::ShowImage show = showfile::blankShow();
    show.picture().pictureDac[0] = 0x2A;
    show.fontSheet().pixels[0] = 0x11;
    show.data().glyphWidth = 0x1234;
    const std::vector<uint8_t> bytes = showfile::serializeShowFile(show);
    EXPECT_EQ(bytes[512 + pictureBlockImageOffset + 6], 0x2A);
    EXPECT_EQ(bytes[512 + fontSheetImageOffset], 0x11);
    EXPECT_EQ(bytes[512 + showDataImageOffset + 0x89F0], 0x34);
    EXPECT_EQ(bytes[512 + showDataImageOffset + 0x89F1], 0x12);
}

TEST(ShowFile, FaultsNameTheFileAndTheFault) {
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"empty", [](auto& b) { b.clear(); }, "shorter than an MZ header"},
        {"eighteen bytes", [](auto& b) { b.resize(18); }, "shorter than an MZ header"},
        {"no signature", [](auto& b) { b[0] = 'P'; }, "no MZ signature"},
        {"header past end", [](auto& b) { putWord(b, 8, 0xFFFF); }, "longer than the file"},
        {"header too short", [](auto& b) { putWord(b, 8, 1); }, "shorter than the header itself"},
        {"no pages", [](auto& b) { putWord(b, 4, 0); }, "no pages"},
        {"truncated", [](auto& b) { b.resize(b.size() - 100); }, "truncated"},
        {"image too short",
         [](auto& b) {
             b.resize(512 + 0x20000);
             putWord(b, 2, 0);
             putWord(b, 4, static_cast<uint16_t>(b.size() / 512));
         },
         "too short for the show's blocks"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = validFile();
        c.damage(bytes);
        try {
            showfile::parseShowFile(bytes, "broken.exe");
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const InputError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind("broken.exe: ", 0), 0u) << c.name << ": " << message;
            EXPECT_NE(message.find(c.expected), std::string::npos) << c.name << ": " << message;
        }
    }
}

TEST(ShowFile, WriteReplacesTheFileWhole) {
    const auto folder = std::filesystem::temp_directory_path() / "retrace-show-file-test";
    std::filesystem::create_directories(folder);
    const auto file = folder / "show.exe";
    showfile::writeShowFile(file, showfile::blankShow());
    EXPECT_EQ(readWholeFile(file), validFile());
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), "show.exe") << "left behind: " << entry.path();
    EXPECT_THROW(showfile::readShowFile(folder / "missing.exe"), InputError);
    EXPECT_THROW(showfile::readShowFile(folder), InputError);
    std::filesystem::remove_all(folder);
}

}  // namespace
