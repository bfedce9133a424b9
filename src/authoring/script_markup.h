#pragma once
// The scroll script as people write it: UTF-8 text for the glyphs, mapped to code page
// 437, and codes in braces for everything else.
//
//   {faster} {slower} {speed N} {pause N} {cycle FIRST END DELAY} {pop} {pop restore}
//   {copy FROM UNTIL TO} {restart} {byte N}     {{ and }} for literal braces
//
// Line breaks are not part of the text: the scroll text runs on across them.
//
// {byte N} stores byte N as it stands, and the player reads it as what it is: {byte 242}
// and {byte 243} change the speed as {faster} and {slower} do (a later {speed N} or
// {pause N} counts from there), {byte 231} ends the pass, {byte 251} and {byte 252} pop
// a cycle as {pop restore} and {pop} do, and {byte 250} or {byte 253} takes the next
// three bytes as its numbers, so those must be written with {byte N} or as text; a code in
// braces there is refused.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace authoring {

struct SourcePosition {
    unsigned line = 1;
    unsigned column = 1;
};

struct CompiledScript {
    std::vector<uint8_t> bytes;
    std::vector<SourcePosition> positions;  // where each byte was written
    // The character each byte was written as; 0 for a byte a code wrote ({byte N} among them).
    std::vector<char32_t> characters;
    SourcePosition end;  // just past the last character
};

// The glyph byte a pause feeds; it is never shown.
constexpr uint8_t pauseGlyph = ' ';

// Faults are thrown as one InputError, a line "file:line:column: message" for each fault of
// the text, in the order they stand. `startSpeed`
// is the speed the pass starts at, which {speed N} and {pause N} count from. A Restart is
// added at the end unless the text has one.
CompiledScript compileScript(std::string_view text, const std::string& fileName, unsigned startSpeed);

// Markup that compiles back to exactly these bytes at `startSpeed`, trailing zero bytes
// after the first Restart left out (the show keeps zeros there). The speed codes that stop
// the scroller for some spaces and bring it back to its speed are written as {pause N}.
std::string decompileScript(std::span<const uint8_t> script, unsigned startSpeed);

}  // namespace authoring
