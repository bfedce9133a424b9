#include "authoring/end_screen.h"

#include <algorithm>
#include <vector>

#include "authoring/text_codec.h"
#include "common/cp437.h"
#include "common/input_error.h"

namespace authoring {

namespace {

constexpr int columns = 80, rows = 25;

EndScreen blank(uint8_t attribute) {
    EndScreen screen{};
    for (size_t cell = 0; cell < screen.size() / 2; ++cell) {
        screen[2 * cell] = ' ';
        screen[2 * cell + 1] = attribute;
    }
    return screen;
}

}  // namespace

EndScreen endScreenFromBin(std::span<const uint8_t> bytes, const std::string& name) {
    if (bytes.size() != endScreenBytes)
        throw InputError(name, std::to_string(bytes.size()) +
                                   " bytes; a screen dump holds 4000 (80 x 25 cells of "
                                   "character and attribute)");
    EndScreen screen{};
    std::copy(bytes.begin(), bytes.end(), screen.begin());
    return screen;
}

EndScreen endScreenFromAnsi(std::span<const uint8_t> bytes, uint8_t attribute) {
    // ANSI numbers colours red-green-blue as bits 0-1-2; the PC's attributes use blue-green-red.
    static constexpr uint8_t pcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    EndScreen screen = blank(attribute);
    int x = 0, y = 0, savedX = 0, savedY = 0;
    uint8_t current = attribute;
    auto put = [&](uint8_t character) {
        if (y < rows) {
            screen[(y * columns + x) * 2] = character;
            screen[(y * columns + x) * 2 + 1] = current;
        }
        if (++x == columns) {
            x = 0;
            ++y;
        }
    };
    for (size_t at = 0; at < bytes.size(); ++at) {
        const uint8_t b = bytes[at];
        if (b == 0x1A) break;
        if (b == '\r') {
            x = 0;
        } else if (b == '\n') {
            x = 0;
            ++y;
        } else if (b == '\t') {
            x = std::min(columns - 1, (x / 8 + 1) * 8);
        } else if (b == 0x1B && at + 1 < bytes.size() && bytes[at + 1] == '[') {
            std::vector<int> numbers{0};
            bool given = false;
            at += 2;
            for (; at < bytes.size(); ++at) {
                const uint8_t c = bytes[at];
                if (c >= '0' && c <= '9') {
                    // Nothing on an 80 x 25 screen needs more than three digits; a longer
                    // number stays at the cap instead of overflowing.
                    numbers.back() = std::min(9999, numbers.back() * 10 + (c - '0'));
                    given = true;
                } else if (c == ';') {
                    numbers.push_back(0);
                } else if (c >= 0x40 && c <= 0x7E) {
                    break;
                }
            }
            if (at >= bytes.size()) break;
            const int first = given ? numbers[0] : 0;
            const int count = std::max(1, first);
            switch (bytes[at]) {
                case 'A':
                    y = std::max(0, y - count);
                    break;
                case 'B':
                    y = std::min(rows - 1, y + count);
                    break;
                case 'C':
                    x = std::min(columns - 1, x + count);
                    break;
                case 'D':
                    x = std::max(0, x - count);
                    break;
                case 'H':
                case 'f':
                    y = std::clamp((numbers.size() > 0 && numbers[0] ? numbers[0] : 1) - 1, 0, rows - 1);
                    x = std::clamp((numbers.size() > 1 && numbers[1] ? numbers[1] : 1) - 1, 0, columns - 1);
                    break;
                case 'J':
                    if (first == 2) {
                        screen = blank(current);
                        x = y = 0;
                    }
                    break;
                case 'K':
                    for (int i = x; i < columns && y < rows; ++i) {
                        screen[(y * columns + i) * 2] = ' ';
                        screen[(y * columns + i) * 2 + 1] = current;
                    }
                    break;
                case 's':
                    savedX = x, savedY = y;
                    break;
                case 'u':
                    x = savedX, y = savedY;
                    break;
                case 'm':
                    for (int n : numbers) {
                        if (n == 0)
                            current = attribute;
                        else if (n == 1)
                            current |= 0x08;
                        else if (n == 5)
                            current |= 0x80;
                        else if (n == 22)
                            current &= 0xF7;
                        else if (n == 25)
                            current &= 0x7F;
                        else if (n >= 30 && n <= 37)
                            current = static_cast<uint8_t>((current & 0xF8) | pcColour[n - 30]);
                        else if (n >= 40 && n <= 47)
                            current = static_cast<uint8_t>((current & 0x8F) | pcColour[n - 40] << 4);
                        else if (n == 39)
                            current = static_cast<uint8_t>((current & 0xF8) | (attribute & 0x07));
                        else if (n == 49)
                            current = static_cast<uint8_t>((current & 0x8F) | (attribute & 0x70));
                    }
                    break;
                default:
                    break;
            }
        } else {
            put(b);
        }
    }
    return screen;
}

EndScreen endScreenFromText(std::span<const uint8_t> bytes, const std::string& name, uint8_t attribute) {
    EndScreen screen = blank(attribute);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    int line = 0, column = 0;
    for (size_t at = 0; at < text.size();) {
        const std::string where = name + ":" + std::to_string(line + 1) + ":" + std::to_string(column + 1) + ": ";
        const std::optional<char32_t> decoded = nextCodePoint(text, at);
        if (!decoded) throw InputError(where + notUtf8);
        const char32_t c = *decoded;
        if (c == '\r') continue;
        if (c == '\n') {
            ++line;
            column = 0;
            continue;
        }
        const std::optional<uint8_t> b = cp437::fromUnicode(c);
        if (!b) throw InputError(where + "a character that code page 437 does not have");
        if (line >= rows) throw InputError(where + "the text screen has 25 lines");
        if (column >= columns) throw InputError(where + "the text screen has 80 columns");
        screen[(line * columns + column) * 2] = *b;
        ++column;
    }
    return screen;
}

}  // namespace authoring
