#include "render/dos_output_text.h"

#include <cstdint>

#include "common/cp437.h"

namespace render {

std::string dosOutputAsText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        switch (c) {
            case '\r':
            case '\n':
            case '\t':
            case '\b':
                text += c;
                break;
            case '\a':  // DOS beeps; nothing reaches the screen
                break;
            default:
                text += cp437::toUtf8(static_cast<uint8_t>(c));
                break;
        }
    }
    return text;
}

namespace {

bool isParameterByte(char byte) {
    return (byte >= '0' && byte <= '9') || byte == ';' || byte == '=' || byte == '?';
}

// The bytes without the escape sequences ANSI.SYS takes: ESC [ parameters and a final
// byte, or ESC and one byte, as pc::AnsiConsole reads them.
std::string withoutEscapeSequences(std::string_view bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\x1B') {
            text += bytes[i];
            continue;
        }
        // The byte after ESC; after ESC [ the parameters, up to the final byte.
        if (++i < bytes.size() && bytes[i] == '[')
            for (++i; i < bytes.size() && isParameterByte(bytes[i]);) ++i;
    }
    return text;
}

}  // namespace

std::string dosOutputIn(std::string_view bytes, DosOutputForm form, bool ansiSys) {
    if (form == DosOutputForm::Raw) return std::string(bytes);
    return dosOutputAsText(ansiSys ? withoutEscapeSequences(bytes) : std::string(bytes));
}

}  // namespace render
