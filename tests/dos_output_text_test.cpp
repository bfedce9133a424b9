// What a show writes through DOS, printed as the text screen showed it.
#include "render/dos_output_text.h"

#include <gtest/gtest.h>

namespace {

TEST(DosOutputText, BytesBecomeTheirGlyphsAndTheConsoleMovesStay) {
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"Bye\r\n", "Bye\r\n"},
        {"a\tb\bc", "a\tb\bc"},
        {"\x1b[2J\x1b]0;title\a", "\u2190[2J\u2190]0;title"},
        {std::string("\x00\x01\x7f\xdb\xff", 5), " \u263a\u2302\u2588 "},
        {"\x9b\x90", "\u00a2\u00c9"},  // C1 controls in Latin-1, plain letters in code page 437
    };
    for (const auto& c : cases) {
        EXPECT_EQ(render::dosOutputAsText(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(render::dosOutputIn(c.bytes, render::DosOutputForm::Raw), c.bytes);
    }
}

// With ANSI.SYS the console took the escape sequences, so the text leaves them out.
TEST(DosOutputText, UnderAnsiSysTheSequencesAreLeftOut) {
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"\x1b[2JBye", "Bye"},
        {"\x1b[1;31mred\x1b[0m.", "red."},
        {"\x1b[?7hwrap\x1bXy", "wrapy"},
        {"end\x1b[", "end"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(render::dosOutputIn(c.bytes, render::DosOutputForm::Text, true), c.text) << c.bytes;
        EXPECT_EQ(render::dosOutputIn(c.bytes, render::DosOutputForm::Raw, true), c.bytes);
    }
}

}  // namespace
