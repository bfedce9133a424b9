#include "authoring/text_codec.h"

#include <cstdio>
#include <stdexcept>

#include "common/cp437.h"
#include "common/utf8.h"

namespace authoring {

std::optional<char32_t> nextCodePoint(std::string_view text, size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) return text[at++];
    const unsigned length = (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || text.size() - at < length) return std::nullopt;
    char32_t c = lead & (0x7F >> length);
    for (unsigned i = 1; i < length; ++i) {
        const auto more = static_cast<unsigned char>(text[at + i]);
        if ((more & 0xC0) != 0x80) return std::nullopt;
        c = c << 6 | (more & 0x3F);
    }
    static constexpr char32_t smallest[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    at += length;
    return c;
}

std::u32string decodeUtf8(std::string_view text) {
    std::u32string out;
    for (size_t at = 0; at < text.size();) {
        const std::optional<char32_t> c = nextCodePoint(text, at);
        if (!c) throw std::invalid_argument("malformed UTF-8 in text the TOML parser accepted");
        out += *c;
    }
    return out;
}

std::span<const uint8_t> withoutByteOrderMark(std::span<const uint8_t> bytes) {
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) return bytes.subspan(3);
    return bytes;
}

std::string characterName(char32_t c) {
    char codePoint[16];
    std::snprintf(codePoint, sizeof codePoint, "U+%04X", static_cast<unsigned>(c));
    // Control characters and the marks that combine with the character before them would
    // move or change the message itself.
    const bool visible = c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) && !(c >= 0x300 && c < 0x370) &&
                         !(c >= 0x200B && c <= 0x200F) && !(c >= 0x202A && c <= 0x202E);
    if (!visible) return codePoint;
    return "'" + common::utf8(c) + "' (" + codePoint + ")";
}

std::vector<uint8_t> parseHex(const std::string& text) {
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<uint8_t> bytes;
    for (size_t at = 0; at + 1 < text.size(); at += 2) {
        const int high = digit(text[at]), low = digit(text[at + 1]);
        if (high < 0 || low < 0) break;
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    return bytes;
}

std::string toHex(std::span<const uint8_t> bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::string tomlString(const std::u32string& text) {
    std::string out = "\"";
    for (char32_t c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            const uint8_t b = *cp437::fromUnicode(c);
            out += cp437::toUtf8(b);
        }
    }
    return out + "\"";
}

}  // namespace authoring
