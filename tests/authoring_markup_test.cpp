// The scroll script markup: what each code compiles to, the faults it reports in the
// GNU form, and decompiling as the exact inverse of compiling.
#include <gtest/gtest.h>

#include <random>

#include "authoring/script_markup.h"
#include "common/input_error.h"
#include "show/show_data.h"

namespace {

using authoring::compileScript;
using authoring::decompileScript;
using Bytes = std::vector<uint8_t>;

TEST(ScriptMarkup, CodesCompileToTheirBytes) {
    struct Case {
        const char* markup;
        unsigned startSpeed;
        Bytes bytes;
    };
    const std::vector<Case> cases{
        {"AB", 2, {'A', 'B', Restart}},
        {"A{restart}", 2, {'A', Restart}},
        {"A{restart}B", 2, {'A', Restart, 'B'}},
        {"A\nB\r\n", 2, {'A', 'B', Restart}},
        {"{faster}{slower}A", 2, {Faster, Slower, 'A', Restart}},
        {"{speed 5}A", 2, {Faster, Faster, Faster, 'A', Restart}},
        {"{speed 0}A{speed 1}", 2, {Slower, Slower, 'A', Faster, Restart}},
        {"{faster}{speed 2}A", 2, {Faster, Slower, 'A', Restart}},
        {"A{pause 3}B", 2, {'A', Slower, Slower, ' ', ' ', ' ', Faster, Faster, 'B', Restart}},
        {"{speed 0}{pause 2}A", 1, {Slower, ' ', ' ', 'A', Restart}},
        {"{cycle 16 32 3}A", 2, {CyclePush, 16, 32, 3, 'A', Restart}},
        {"{cycle 0x10 0x20 231}A", 2, {CyclePush, 16, 32, 231, 'A', Restart}},
        {"A{pop}{pop restore}", 2, {'A', CyclePop, CyclePopRestore, Restart}},
        {"{copy 10 20 15}A", 2, {PaletteCopy, 10, 20, 15, 'A', Restart}},
        {"{copy 0 10 246}A", 2, {PaletteCopy, 0, 10, 246, 'A', Restart}},
        {"{byte 0}{byte 255}{byte 231}", 2, {0, 255, Restart}},
        {"{{x}}", 2, {'{', 'x', '}', Restart}},
        {"\xC3\xA9\xE2\x99\xA5\xE2\x98\xBA", 2, {0x82, 0x03, 0x01, Restart}},
        {"{ cycle  1 2  3 }A", 2, {CyclePush, 1, 2, 3, 'A', Restart}},
        // {byte N} of a speed code moves the speed a pause returns to.
        {"A{byte 242}B{pause 3}C{byte 243}{restart}",
         2,
         {'A', Faster, 'B', Slower, Slower, Slower, ' ', ' ', ' ', Faster, Faster, Faster, 'C', Slower, Restart}},
        // ... but not among the numbers of a code written as bytes, which are read as numbers.
        {"{byte 250}{byte 1}{byte 242}{byte 3}A{pause 1}",
         2,
         {CyclePush, 1, Faster, 3, 'A', Slower, Slower, ' ', Faster, Faster, Restart}},
        {"{byte 253}AB{byte 231}C", 2, {PaletteCopy, 'A', 'B', Restart, 'C', Restart}},
    };
    for (const Case& c : cases) {
        const authoring::CompiledScript compiled = compileScript(c.markup, "s.txt", c.startSpeed);
        EXPECT_EQ(compiled.bytes, c.bytes) << c.markup;
        EXPECT_EQ(compiled.positions.size(), compiled.bytes.size()) << c.markup;
    }
}

TEST(ScriptMarkup, FaultsNameLineAndColumn) {
    struct Case {
        const char* markup;
        const char* message;
    };
    const std::vector<Case> cases{
        {"AB\n  {fast}", "s.txt:2:3: unknown code {fast}"},
        {"A{cycle 1 2}", "s.txt:1:2: {cycle 1 2}: write {cycle FIRST END DELAY}"},
        {"A{cycle 5 5 0}", "s.txt:1:2: {cycle 5 5 0}: the first colour must lie below the end colour"},
        {"A{cycle 236 256 4}",
         "s.txt:1:2: {cycle 236 256 4}: 256 is above 255: the end colour is stored in a byte, so a range ends at 255 "
         "at most, and colour 255 never cycles; {cycle 236 255 4} cycles colours 236-254"},
        {"A{copy 0 256 0}", "256 is above 255: the end colour is stored in a byte"},
        {"A{copy 9 3 0}", "the first source colour must lie below the end"},
        {"A{copy 0 10 247}", "s.txt:1:2: {copy 0 10 247}: the copy runs past colour 255"},
        {"A{pause 0}", "a pause lasts at least 1 frame"},
        {"A{speed x}", "'x' is not a number"},
        {"A{speed -1}", "'-1' is not a number"},
        {"A{byte 300}", "300 is above 255"},
        {"A{pop now}", "write {pop} or {pop restore}"},
        {"A{faster 2}", "write {faster}"},
        {"A{restart", "s.txt:1:2: a code without its closing '}'"},
        {"A{res\ntart}", "a code without its closing '}'"},
        {"A}B", "s.txt:1:2: a lone '}'"},
        {"x\n\xE4\xB8\xAD", "s.txt:2:1: character '\xE4\xB8\xAD' (U+4E2D) has no place in code page 437"},
        {"\xCF\x84", "character '\xCF\x84' (U+03C4) is byte 231, the code {restart}"},
        {"A\xFF", "s.txt:1:2: not UTF-8 text"},
        {"AB\n\xC0\x80", "s.txt:2:1: not UTF-8 text"},   // an overlong NUL
        {"A\xED\xA0\x80", "s.txt:1:2: not UTF-8 text"},  // a surrogate
        {"A{byte 250}{byte 1}\n{faster}",
         "s.txt:2:1: {faster} stands among the three numbers of the code at 1:2, which the player reads as numbers"},
    };
    for (const Case& c : cases) {
        try {
            compileScript(c.markup, "s.txt", 2);
            ADD_FAILURE() << "no fault for " << c.markup;
        } catch (const InputError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
                << c.markup << " gave: " << error.what();
        }
    }
}

TEST(ScriptMarkup, DecompiledScriptsCompileBackToTheSameBytes) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        Bytes script(scriptBytes, 0);
        const size_t length = 1 + random() % 300;
        for (size_t i = 0; i < length; ++i) script[i] = static_cast<uint8_t>(random());
        if (round % 2 == 0) script[length] = Restart;
        const std::string markup = decompileScript(script, 0);
        Bytes compiled = compileScript(markup, "s.txt", 0).bytes;
        // A script without Restart gets one from the compiler; everything before it agrees.
        ASSERT_LE(compiled.size(), scriptBytes + 1) << markup;
        compiled.resize(scriptBytes + 1, 0);
        bool hasRestart = false;
        for (size_t i = 0; i < scriptBytes && !hasRestart; ++i) {
            hasRestart = script[i] == Restart;
            if ((script[i] == CyclePush || script[i] == PaletteCopy) && i + 3 < scriptBytes) i += 3;
        }
        if (hasRestart) {
            compiled.resize(scriptBytes);
            EXPECT_EQ(compiled, script) << markup;
        }
    }
}

TEST(ScriptMarkup, DecompiledTextReadsAsText) {
    const Bytes script{'H', 'I', ' ', '{', 0x82, CyclePush, 1, Restart, 9, Faster, 0, Restart};
    Bytes full(scriptBytes, 0);
    std::copy(script.begin(), script.end(), full.begin());
    EXPECT_EQ(decompileScript(full, 2), "HI {{\xC3\xA9{cycle 1 231 9}{faster}{byte 0}{restart}\n");
}

TEST(ScriptMarkup, PausesAreWrittenBackAsPauses) {
    struct Case {
        unsigned speed;
        const char* markup;
        const char* back;  // nullptr: the markup itself
    };
    const Case cases[] = {
        {2, "Now hold on{pause 105}   - go{restart}\n", nullptr},
        {3, "A{pause 1}B{faster}{pause 7}{slower}C{restart}\n", nullptr},
        {2, "A{pause 4}{faster}B{slower}{restart}\n", nullptr},
        // At speed 0 a pause is the spaces alone.
        {0, "A{pause 3}B{faster}{restart}\n", "A   B{faster}{restart}\n"},
        // A stop that resumes at another speed holds a pause at the speed it resumes to.
        {2, "A{slower}{slower}  {faster}B{faster}{restart}\n", "A{slower}{pause 2}B{faster}{restart}\n"},
        {2, "A{slower}{slower}{faster}{faster}B{restart}\n", nullptr},
    };
    for (const Case& c : cases) {
        const Bytes compiled = compileScript(c.markup, "s.txt", c.speed).bytes;
        Bytes script(scriptBytes, 0);
        std::copy(compiled.begin(), compiled.end(), script.begin());
        const std::string back = decompileScript(script, c.speed);
        EXPECT_EQ(back, c.back ? c.back : c.markup);
        EXPECT_EQ(compileScript(back, "s.txt", c.speed).bytes, compiled) << back;
    }
}

}  // namespace
