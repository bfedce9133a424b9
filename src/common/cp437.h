#pragma once
// Code page 437, the character set of the PC's text mode and of its font, against Unicode.
// In text mode every byte is a picture, so 0x01-0x1F and 0x7F map to their symbols
// (smileys, arrows, the house), not to control codes.
#include <cstdint>
#include <optional>
#include <string>

namespace cp437 {

char32_t toUnicode(uint8_t byte);
// The byte's character in UTF-8; 0x00 and 0xFF are shown as spaces.
std::string toUtf8(uint8_t byte);
std::optional<uint8_t> fromUnicode(char32_t codePoint);

}  // namespace cp437
