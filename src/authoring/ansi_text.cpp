#include "authoring/ansi_text.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "authoring/text_codec.h"
#include "common/cp437.h"
#include "common/input_error.h"

namespace authoring {

namespace {

constexpr size_t sauceBytes = 128, commentLineBytes = 64;

// Valid UTF-8 with at least one character past ASCII; code page 437 art almost never is,
// since its line-drawing bytes do not follow the lead bytes that UTF-8 needs.
bool looksLikeUtf8(std::string_view text) {
    bool wide = false;
    for (size_t at = 0; at < text.size();) {
        const size_t before = at;
        if (!nextCodePoint(text, at)) return false;
        wide = wide || at - before > 1;
    }
    return wide;
}

}  // namespace

AnsiText readAnsiText(std::span<const uint8_t> bytes, const std::string& name) {
    AnsiText out;
    size_t length = bytes.size();
    if (length >= sauceBytes && std::memcmp(bytes.data() + length - sauceBytes, "SAUCE00", 7) == 0) {
        const size_t comments = bytes[length - sauceBytes + 104];
        length -= sauceBytes;
        const size_t block = 5 + comments * commentLineBytes;
        if (comments > 0 && length >= block && std::memcmp(bytes.data() + length - block, "COMNT", 5) == 0)
            length -= block;
        if (length > 0 && bytes[length - 1] == 0x1A) --length;
        out.notes.push_back(name + ": note: its SAUCE record (the title and author at the end) is left out");
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), length);
    if (!looksLikeUtf8(text)) {
        out.bytes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        return out;
    }
    unsigned line = 1, column = 1;
    for (size_t at = 0; at < text.size();) {
        const char32_t c = *nextCodePoint(text, at);
        const std::optional<uint8_t> b =
            c < 0x80 ? std::optional<uint8_t>(static_cast<uint8_t>(c)) : cp437::fromUnicode(c);
        if (!b) {
            throw InputError(name + ":" + std::to_string(line) + ":" + std::to_string(column) +
                             ": the file is UTF-8 text, and character " + characterName(c) +
                             " has no place in code page 437, the text screen's characters");
        }
        out.bytes.push_back(*b);
        if (c == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    out.notes.push_back(name + ": note: read as UTF-8 and converted to code page 437");
    return out;
}

}  // namespace authoring
