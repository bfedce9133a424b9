#pragma once
// Small text conversions the project files need.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace authoring {

// The code point that starts at `at` in UTF-8 text, with `at` moved past it. Empty, with
// `at` where it was, for a malformed sequence: a stray continuation byte, a lead byte
// without all its continuation bytes, an overlong form, a surrogate or a value past U+10FFFF.
std::optional<char32_t> nextCodePoint(std::string_view text, size_t& at);
// Code points of text already known to be UTF-8 (TOML strings, which the parser checks);
// throws std::invalid_argument where it is not.
std::u32string decodeUtf8(std::string_view text);
// The fault every reader of UTF-8 files reports, after the place.
constexpr const char* notUtf8 = "not UTF-8 text";
// The text after a UTF-8 byte-order mark, which some editors put at the start of a file.
std::span<const uint8_t> withoutByteOrderMark(std::span<const uint8_t> bytes);
// A character as messages name it: "'♥' (U+2665)", the code point alone for a control character.
std::string characterName(char32_t c);
// "0c0C1f" -> {0x0C, 0x0C, 0x1F}; stops at the first character that is not a hex digit.
std::vector<uint8_t> parseHex(const std::string& text);
std::string toHex(std::span<const uint8_t> bytes);
// A TOML basic string of code page 437 characters, in quotes, with \\, \" and line breaks escaped.
std::string tomlString(const std::u32string& text);

}  // namespace authoring
