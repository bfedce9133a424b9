#pragma once
// The 80 x 25 text screen shown at the end, from the files text-mode artists made.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "show/show_data.h"

namespace authoring {

using EndScreen = std::array<uint8_t, endScreenBytes>;

// A screen dump: 4000 bytes of character and attribute, row by row.
EndScreen endScreenFromBin(std::span<const uint8_t> bytes, const std::string& name);
// ANSI art (.ANS): code page 437 text with colour and cursor escapes, up to a SAUCE record.
EndScreen endScreenFromAnsi(std::span<const uint8_t> bytes, uint8_t attribute);
// UTF-8 text, at most 25 lines of 80 characters, all in one attribute.
EndScreen endScreenFromText(std::span<const uint8_t> bytes, const std::string& name, uint8_t attribute);

}  // namespace authoring
