#pragma once
// Base64 (RFC 4648, with padding): how a page carries the show's image and a terminal's
// graphics protocol its pictures.
#include <cstdint>
#include <span>
#include <string>

namespace common {

std::string base64(std::span<const uint8_t> bytes);

}  // namespace common
