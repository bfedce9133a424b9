#pragma once
// Offsets and byte values in messages: "0x" and upper-case hex digits, at least `digits` of them.
#include <cstddef>
#include <string>

std::string hexNumber(size_t value, int digits = 1);
