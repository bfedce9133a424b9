#pragma once
// The 80 x 25 text screen as text.
#include <cstdint>
#include <string>

namespace render {

// One line per row in UTF-8, code page 437 decoded, trailing blanks dropped.
std::string textScreenAsPlainText(const uint8_t* cells);

}  // namespace render
