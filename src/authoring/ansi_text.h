#pragma once
// The bytes of an .ans end screen as code page 437, whatever the editor saved: a SAUCE
// record at the end is left out, and text saved as UTF-8 is converted back.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace authoring {

struct AnsiText {
    std::vector<uint8_t> bytes;      // code page 437 with the ANSI escapes
    std::vector<std::string> notes;  // "file: note: ..." for what was converted or left out
};

// A character that code page 437 lacks is an InputError naming the file, line, column and
// code point.
AnsiText readAnsiText(std::span<const uint8_t> bytes, const std::string& name);

}  // namespace authoring
