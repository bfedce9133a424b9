#include "authoring/end_screen.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "authoring/text_codec.h"
#include "common/cp437.h"
#include "common/input_error.h"
#include "pc/screen_sizes.h"

namespace authoring {

namespace {

constexpr int columns = pc::textColumns, rows = pc::textRows;

EndScreen blank(uint8_t attribute) {
    EndScreen screen{};
    for (size_t cell = 0; cell < screen.size() / 2; ++cell) {
        screen[2 * cell] = ' ';
        screen[2 * cell + 1] = attribute;
    }
    return screen;
}

// ESC [ numbers ; ... final: the numbers, 0 where one is left out, and the final byte.
struct ControlSequence {
    std::vector<int> numbers{0};
    // Whether the first number was written, which the cursor moves need to know.
    bool given = false;
    uint8_t final = 0;
};

// The control sequence whose ESC [ starts at `at`, with `at` moved onto its final byte;
// empty when the bytes end before it does. Bytes other than digits, ';' and a final byte
// (a private marker such as '?') are passed over.
std::optional<ControlSequence> readControlSequence(std::span<const uint8_t> bytes, size_t& at) {
    ControlSequence sequence;
    for (at += 2; at < bytes.size(); ++at) {
        const uint8_t c = bytes[at];
        if (c >= '0' && c <= '9') {
            // Nothing on an 80 x 25 screen needs more than three digits; a longer
            // number stays at the cap instead of overflowing.
            sequence.numbers.back() = std::min(9999, sequence.numbers.back() * 10 + (c - '0'));
            sequence.given = true;
        } else if (c == ';') {
            sequence.numbers.push_back(0);
        } else if (c >= 0x40 && c <= 0x7E) {
            sequence.final = c;
            return sequence;
        }
    }
    return std::nullopt;
}

// The end screen as an 80 x 25 ANSI terminal draws on it: the cursor, its saved place and
// the attribute it writes in, which starts as the show's and which a reset brings back.
class AnsiTerminal {
public:
    explicit AnsiTerminal(uint8_t attribute) : screen_(blank(attribute)), attribute_(attribute), current_(attribute) {}

    const EndScreen& screen() const { return screen_; }

    // A character at the cursor, which moves on and wraps to the next line; below the last
    // line it writes nothing.
    void put(uint8_t character) {
        if (y_ < rows) setCell(x_, character);
        if (++x_ == columns) {
            x_ = 0;
            ++y_;
        }
    }
    void carriageReturn() { x_ = 0; }
    void lineFeed() {
        x_ = 0;
        ++y_;
    }
    void tab() { x_ = std::min(columns - 1, (x_ / 8 + 1) * 8); }

    void perform(const ControlSequence& sequence) {
        const std::vector<int>& numbers = sequence.numbers;
        const int first = sequence.given ? numbers[0] : 0;
        const int count = std::max(1, first);
        switch (sequence.final) {
            case 'A':
                y_ = std::max(0, y_ - count);
                break;
            case 'B':
                y_ = std::min(rows - 1, y_ + count);
                break;
            case 'C':
                x_ = std::min(columns - 1, x_ + count);
                break;
            case 'D':
                x_ = std::max(0, x_ - count);
                break;
            case 'H':
            case 'f':
                y_ = std::clamp((numbers.size() > 0 && numbers[0] ? numbers[0] : 1) - 1, 0, rows - 1);
                x_ = std::clamp((numbers.size() > 1 && numbers[1] ? numbers[1] : 1) - 1, 0, columns - 1);
                break;
            case 'J':
                if (first == 2) {
                    screen_ = blank(current_);
                    x_ = y_ = 0;
                }
                break;
            case 'K':
                for (int i = x_; i < columns && y_ < rows; ++i) setCell(i, ' ');
                break;
            case 's':
                savedX_ = x_, savedY_ = y_;
                break;
            case 'u':
                x_ = savedX_, y_ = savedY_;
                break;
            case 'm':
                for (int n : numbers) setGraphicsRendition(n);
                break;
            default:
                break;
        }
    }

private:
    void setCell(int x, uint8_t character) {
        screen_[(y_ * columns + x) * 2] = character;
        screen_[(y_ * columns + x) * 2 + 1] = current_;
    }

    void setGraphicsRendition(int n) {
        // ANSI numbers colours red-green-blue as bits 0-1-2; the PC's attributes use blue-green-red.
        static constexpr uint8_t pcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        if (n == 0)
            current_ = attribute_;
        else if (n == 1)
            current_ |= 0x08;
        else if (n == 5)
            current_ |= 0x80;
        else if (n == 22)
            current_ &= 0xF7;
        else if (n == 25)
            current_ &= 0x7F;
        else if (n >= 30 && n <= 37)
            current_ = static_cast<uint8_t>((current_ & 0xF8) | pcColour[n - 30]);
        else if (n >= 40 && n <= 47)
            current_ = static_cast<uint8_t>((current_ & 0x8F) | pcColour[n - 40] << 4);
        else if (n == 39)
            current_ = static_cast<uint8_t>((current_ & 0xF8) | (attribute_ & 0x07));
        else if (n == 49)
            current_ = static_cast<uint8_t>((current_ & 0x8F) | (attribute_ & 0x70));
    }

    EndScreen screen_;
    const uint8_t attribute_;
    uint8_t current_;
    int x_ = 0, y_ = 0, savedX_ = 0, savedY_ = 0;
};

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
    AnsiTerminal terminal(attribute);
    for (size_t at = 0; at < bytes.size(); ++at) {
        const uint8_t b = bytes[at];
        if (b == 0x1A) break;
        if (b == '\r') {
            terminal.carriageReturn();
        } else if (b == '\n') {
            terminal.lineFeed();
        } else if (b == '\t') {
            terminal.tab();
        } else if (b == 0x1B && at + 1 < bytes.size() && bytes[at + 1] == '[') {
            const std::optional<ControlSequence> sequence = readControlSequence(bytes, at);
            if (!sequence) break;
            terminal.perform(*sequence);
        } else {
            terminal.put(b);
        }
    }
    return terminal.screen();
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
        if (!b)
            throw InputError(where + "character " + characterName(c) +
                             " has no place in code page 437, the text screen's characters");
        if (line >= rows) throw InputError(where + "the text screen has 25 lines");
        if (column >= columns) throw InputError(where + "the text screen has 80 columns");
        screen[(line * columns + column) * 2] = *b;
        ++column;
    }
    return screen;
}

}  // namespace authoring
