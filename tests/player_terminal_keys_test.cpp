// A terminal's bytes as the PC's keys: characters typed as a US keyboard types them, + and -
// as the keypad's, escape sequences as their keys, kitty's reports as presses and releases,
// and Esc told from the start of a sequence by its time-out.
#include <gtest/gtest.h>

#include <sstream>

#include "frontend/terminal_keys.h"

namespace {

using frontend::KeyAction;
using frontend::KeyInput;
using frontend::TerminalKey;
using frontend::TerminalKeyReader;
using namespace std::chrono_literals;

constexpr KeyAction down = KeyAction::Press, up = KeyAction::Release;

std::string describe(const std::vector<TerminalKey>& keys) {
    std::ostringstream text;
    for (const TerminalKey& key : keys) text << std::hex << key.key << (key.action == down ? "v " : "^ ");
    return text.str();
}

// Every byte at once, with the time-out passed afterwards.
KeyInput readAll(std::string_view bytes) {
    TerminalKeyReader reader;
    KeyInput input;
    const auto start = TerminalKeyReader::Clock::now();
    reader.read(bytes, start, input);
    reader.expire(start + TerminalKeyReader::escapeTimeout, input);
    return input;
}

TEST(PlayerTerminalKeys, BytesBecomeTheKeysThatTypeThem) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<TerminalKey> keys;
    };
    const Case cases[] = {
        {"a letter", "a", {{0x1E, down}, {0x1E, up}}},
        {"a capital: Shift around it", "A", {{0x2A, down}, {0x1E, down}, {0x1E, up}, {0x2A, up}}},
        {"space", " ", {{0x39, down}, {0x39, up}}},
        {"plus is keypad plus", "+", {{0x4E, down}, {0x4E, up}}},
        {"minus is keypad minus", "-", {{0x4A, down}, {0x4A, up}}},
        {"underscore is Shift and the main minus", "_", {{0x2A, down}, {0x0C, down}, {0x0C, up}, {0x2A, up}}},
        {"shifted digit", "!", {{0x2A, down}, {0x02, down}, {0x02, up}, {0x2A, up}}},
        {"zero", "0", {{0x0B, down}, {0x0B, up}}},
        {"Enter", "\r", {{0x1C, down}, {0x1C, up}}},
        {"Backspace as DEL", "\x7f", {{0x0E, down}, {0x0E, up}}},
        {"Ctrl-A", "\x01", {{0x1D, down}, {0x1E, down}, {0x1E, up}, {0x1D, up}}},
        {"a lone Esc after its time-out", "\x1b", {{0x01, down}, {0x01, up}}},
        {"Alt and a letter", "\x1bx", {{0x38, down}, {0x2D, down}, {0x2D, up}, {0x38, up}}},
        {"Esc held: each repeat the key",
         "\x1b\x1b\x1b",
         {{0x01, down}, {0x01, up}, {0x01, down}, {0x01, up}, {0x01, down}, {0x01, up}}},
        {"Up", "\x1b[A", {{0xE048, down}, {0xE048, up}}},
        {"Up in application mode", "\x1bOA", {{0xE048, down}, {0xE048, up}}},
        {"Ctrl-Right", "\x1b[1;5C", {{0x1D, down}, {0xE04D, down}, {0xE04D, up}, {0x1D, up}}},
        {"Delete", "\x1b[3~", {{0xE053, down}, {0xE053, up}}},
        {"F12", "\x1b[24~", {{0x58, down}, {0x58, up}}},
        {"kitty: Esc pressed", "\x1b[27u", {{0x01, down}}},
        {"kitty: Esc released", "\x1b[27;1:3u", {{0x01, up}}},
        {"kitty: a repeat is the PC's own business", "\x1b[27;1:2u", {}},
        {"kitty: keypad plus and minus", "\x1b[57413u\x1b[57412;1:3u", {{0x4E, down}, {0x4A, up}}},
        {"kitty: the main minus is not the keypad's", "\x1b[45u", {{0x0C, down}}},
        {"kitty: Shift as a key of its own", "\x1b[57441;2u\x1b[97;2u", {{0x2A, down}, {0x1E, down}}},
        {"kitty: an arrow's release", "\x1b[1;1:3A", {{0xE048, up}}},
        {"replies to queries name no key", "\x1b[?1u\x1b[?62;4c\x1b_Gi=31;OK\x1b\\", {}},
        {"a character no US key types", "\xc3\xa9", {}},
    };
    for (const Case& c : cases) {
        const KeyInput input = readAll(c.bytes);
        EXPECT_EQ(input.keys, c.keys) << c.name << ": " << describe(input.keys);
        EXPECT_FALSE(input.interrupt) << c.name;
    }
}

TEST(PlayerTerminalKeys, CtrlCInterruptsAndReachesNoKey) {
    for (const std::string bytes : {"\x03", "\x1b[99;5u"}) {
        const KeyInput input = readAll(bytes);
        EXPECT_TRUE(input.interrupt) << bytes.substr(1);
        EXPECT_TRUE(input.keys.empty()) << describe(input.keys);
    }
    // kitty reports the release too: only the press ends the run.
    EXPECT_FALSE(readAll("\x1b[99;5:3u").interrupt);
}

TEST(PlayerTerminalKeys, EscWaitsForItsTimeOutAndASequenceSplitAcrossReadsStaysWhole) {
    TerminalKeyReader reader;
    KeyInput input;
    const auto start = TerminalKeyReader::Clock::now();
    reader.read("\x1b", start, input);
    ASSERT_TRUE(reader.deadline());
    EXPECT_EQ(*reader.deadline(), start + TerminalKeyReader::escapeTimeout);
    reader.expire(start + TerminalKeyReader::escapeTimeout - 1ms, input);
    EXPECT_TRUE(input.keys.empty()) << "Esc taken before its time-out";

    // The rest of an arrow's sequence arrives in time: Up, not Esc then [ and A.
    reader.read("[", start + 5ms, input);
    reader.read("A", start + 10ms, input);
    reader.expire(start + 1s, input);
    EXPECT_EQ(input.keys, (std::vector<TerminalKey>{{0xE048, down}, {0xE048, up}})) << describe(input.keys);
    EXPECT_FALSE(reader.deadline());

    // A sequence that never ends is dropped at its time-out, and reading goes on after it.
    input.keys.clear();
    reader.read("\x1b[12;", start + 2s, input);
    reader.expire(start + 3s, input);
    reader.read("a", start + 3s, input);
    EXPECT_EQ(input.keys, (std::vector<TerminalKey>{{0x1E, down}, {0x1E, up}})) << describe(input.keys);
}

// A key pressed right after a sequence the terminal never finished arrives in the same
// read: the unfinished sequence gives it back rather than swallow it.
TEST(PlayerTerminalKeys, AKeyAfterAnUnfinishedSequenceIsNotSwallowed) {
    const std::vector<TerminalKey> esc = {{0x01, down}, {0x01, up}};
    const std::vector<TerminalKey> up_ = {{0xE048, down}, {0xE048, up}};
    struct Case {
        const char* name;
        std::string bytes;
        bool interrupt;
        std::vector<TerminalKey> lastKeys;  // the keys at the end of what was typed
    };
    const Case cases[] = {
        {"Ctrl-C after ESC [", "\x1b[\x03", true, {}},
        {"Ctrl-C after ESC [ and parameters", "\x1b[12;\x03", true, {}},
        {"Ctrl-C after ESC O", "\x1bO\x03", true, {}},
        {"Ctrl-C in a kitty graphics reply", "\x1b_Gi=31;O\x03", true, {}},
        {"Ctrl-C in a DCS reply", "\x1bP1$r\x03", true, {}},
        {"Ctrl-C after a lone Esc", "\x1b\x03", true, esc},
        {"Esc after ESC [", "\x1b[\x1b", false, esc},
        {"Esc after ESC O", "\x1bO\x1b", false, esc},
        {"Esc in a kitty graphics reply", "\x1b_Gi=31;O\x1b", false, esc},
        {"Esc in a DCS reply", "\x1bP1$r\x1b", false, esc},
        {"an arrow after ESC [", "\x1b[\x1b[A", false, up_},
        {"an arrow after a string cut short", "\x1b_Gi=31\x1b[A", false, up_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const KeyInput input = readAll(c.bytes);
        EXPECT_EQ(input.interrupt, c.interrupt);
        ASSERT_GE(input.keys.size(), c.lastKeys.size()) << describe(input.keys);
        EXPECT_EQ(std::vector<TerminalKey>(input.keys.end() - static_cast<std::ptrdiff_t>(c.lastKeys.size()),
                                           input.keys.end()),
                  c.lastKeys)
            << describe(input.keys);
    }
    // A reply that ends as it should is still taken whole and names no key.
    EXPECT_TRUE(readAll("\x1b_Gi=31;OK\x1b\\").keys.empty());
}

}  // namespace
