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
// "0c0C1f" -> {0x0C, 0x0C, 0x1F}; stops at the first character that is not a hex digit.
std::vector<uint8_t> parseHex(const std::string& text);
std::string toHex(std::span<const uint8_t> bytes);
// A TOML basic string of code page 437 characters, in quotes, with \\, \" and line breaks escaped.
std::string tomlString(const std::u32string& text);

}  // namespace authoring
