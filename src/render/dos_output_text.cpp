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

std::string dosOutputIn(std::string_view bytes, DosOutputForm form) {
    return form == DosOutputForm::Raw ? std::string(bytes) : dosOutputAsText(bytes);
}

}  // namespace render
