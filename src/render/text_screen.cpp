#include "render/text_screen.h"

#include "common/cp437.h"
#include "pc/screen_sizes.h"

namespace render {

std::string textScreenAsPlainText(const uint8_t* cells) {
    std::string text;
    for (unsigned row = 0; row < pc::textRows; ++row) {
        std::string line;
        size_t kept = 0;
        for (unsigned column = 0; column < pc::textColumns; ++column) {
            const uint8_t character = cells[(row * pc::textColumns + column) * 2];
            line += cp437::toUtf8(character);
            if (character != ' ' && character != 0 && character != 0xFF) kept = line.size();
        }
        line.resize(kept);
        text += line + "\n";
    }
    return text;
}

}  // namespace render
