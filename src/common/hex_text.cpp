#include "common/hex_text.h"

#include <cstdio>

std::string hexNumber(size_t value, int digits) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%0*zX", digits, value);
    return text;
}
