#pragma once
// Small text conversions the project files need.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace authoring {

// Code points of UTF-8 text; a malformed sequence becomes U+FFFD.
std::u32string decodeUtf8(const std::string& text);
// "0c0C1f" -> {0x0C, 0x0C, 0x1F}; stops at the first character that is not a hex digit.
std::vector<uint8_t> parseHex(const std::string& text);
std::string toHex(std::span<const uint8_t> bytes);
// A TOML basic string of code page 437 characters, in quotes, with \\, \" and line breaks escaped.
std::string tomlString(const std::u32string& text);

}  // namespace authoring
