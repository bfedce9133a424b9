#pragma once
// UTF-8, the encoding of everything retrace writes for a person to read: terminals, text
// screens, the page.
#include <string>

namespace common {

// Appends the code point's UTF-8 bytes; a code point past U+10FFFF or a surrogate is
// written as U+FFFD, the replacement character.
void appendUtf8(std::string& out, char32_t codePoint);
std::string utf8(char32_t codePoint);

}  // namespace common
