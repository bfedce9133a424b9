#include "authoring/script_markup.h"

#include <cstdio>

#include "authoring/text_codec.h"
#include "common/cp437.h"
#include "common/input_error.h"
#include "show/show_data.h"
#include "showfile/script_walk.h"

namespace authoring {

namespace {

bool isCodeByte(uint8_t b) {
    return b == Restart || b == Faster || b == Slower || b == CyclePush || b == CyclePopRestore || b == CyclePop ||
           b == PaletteCopy;
}

const char* codeName(uint8_t b) {
    switch (b) {
        case Restart:
            return "{restart}";
        case Faster:
            return "{faster}";
        case Slower:
            return "{slower}";
        case CyclePush:
            return "{cycle ...}";
        case CyclePopRestore:
            return "{pop restore}";
        case CyclePop:
            return "{pop}";
        default:
            return "{copy ...}";
    }
}

class Reader {
public:
    Reader(std::string_view text, const std::string& file) : text_(text), file_(file) {}

    bool done() const { return at_ >= text_.size(); }
    SourcePosition position() const { return position_; }

    // The next code point; malformed UTF-8 is a fault.
    char32_t next() {
        const std::optional<char32_t> decoded = nextCodePoint(text_, at_);
        if (!decoded) fail(position_, notUtf8);
        const char32_t c = *decoded;
        if (c == '\n') {
            ++position_.line;
            position_.column = 1;
        } else {
            ++position_.column;
        }
        return c;
    }
    bool peekIs(char c) const { return at_ < text_.size() && text_[at_] == c; }

    [[noreturn]] void fail(SourcePosition where, const std::string& message) const {
        throw InputError(file_ + ":" + std::to_string(where.line) + ":" + std::to_string(where.column) + ": " +
                         message);
    }

private:
    std::string_view text_;
    const std::string& file_;
    size_t at_ = 0;
    SourcePosition position_;
};

std::vector<std::string> words(const std::string& inside) {
    std::vector<std::string> result;
    std::string word;
    for (char c : inside) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) result.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) result.push_back(word);
    return result;
}

bool parseNumber(const std::string& word, unsigned long& value) {
    if (word.empty()) return false;
    size_t used = 0;
    try {
        value = std::stoul(word, &used, word.size() > 2 && (word[1] == 'x' || word[1] == 'X') ? 16 : 10);
    } catch (const std::exception&) {
        return false;
    }
    return used == word.size() && word[0] != '-' && word[0] != '+';
}

}  // namespace

CompiledScript compileScript(std::string_view text, const std::string& fileName, unsigned startSpeed) {
    CompiledScript out;
    Reader reader(text, fileName);
    // What the player's reader will make of the bytes so far: its speed, whether it has
    // read a Restart, and how many of the numbers of a code written as {byte N} are still
    // to come. Every byte goes through `emit`, so {byte N} of a code counts as that code.
    long speed = startSpeed;
    bool restarted = false;
    unsigned numbersToCome = 0;
    SourcePosition numbersOf;
    auto emit = [&](uint8_t b, SourcePosition where) {
        out.bytes.push_back(b);
        out.positions.push_back(where);
        if (numbersToCome > 0) {
            --numbersToCome;
            return;
        }
        if (b == Faster) ++speed;
        if (b == Slower) --speed;
        if (b == Restart) restarted = true;
        if (showfile::takesNumbers(b)) numbersToCome = 3;
    };
    while (!reader.done()) {
        const SourcePosition where = reader.position();
        const char32_t c = reader.next();
        if (c == '\n' || c == '\r') continue;
        if (c == '}') {
            if (!reader.peekIs('}')) reader.fail(where, "a lone '}': write }} for a literal brace");
            reader.next();
            emit('}', where);
            continue;
        }
        if (c != '{') {
            const std::optional<uint8_t> b = cp437::fromUnicode(c);
            char codePoint[16];
            std::snprintf(codePoint, sizeof codePoint, "U+%04X", static_cast<unsigned>(c));
            if (!b)
                reader.fail(where, std::string("character ") + codePoint +
                                       " has no place in code page 437; write {byte N} for the byte you mean");
            if (isCodeByte(*b))
                reader.fail(where, std::string("character ") + codePoint + " is byte " + std::to_string(*b) +
                                       ", the code " + codeName(*b) +
                                       ", and would not show as text; write the code in braces, or {byte " +
                                       std::to_string(*b) + "} to store the byte as it stands");
            emit(*b, where);
            continue;
        }
        if (reader.peekIs('{')) {
            reader.next();
            emit('{', where);
            continue;
        }
        std::string inside;
        for (;;) {
            if (reader.done() || reader.peekIs('\n')) reader.fail(where, "a code without its closing '}'");
            const char32_t d = reader.next();
            if (d == '}') break;
            if (d >= 0x80) reader.fail(where, "a code holds only letters, digits and spaces");
            inside += static_cast<char>(d);
        }
        const std::vector<std::string> parts = words(inside);
        const std::string name = parts.empty() ? "" : parts[0];
        if (numbersToCome > 0 && name != "byte")
            reader.fail(where, "{" + inside + "} stands among the three numbers of the code at " +
                                   std::to_string(numbersOf.line) + ":" + std::to_string(numbersOf.column) +
                                   ", which the player reads as numbers; write them with {byte N} or as text");
        std::vector<unsigned long> numbers;
        for (size_t i = 1; i < parts.size(); ++i) {
            if (name == "pop") break;
            unsigned long value = 0;
            if (!parseNumber(parts[i], value))
                reader.fail(where, "{" + inside + "}: '" + parts[i] + "' is not a number");
            numbers.push_back(value);
        }
        auto expect = [&](size_t count, const char* usage, unsigned long largest) {
            if (numbers.size() != count) reader.fail(where, "{" + inside + "}: write " + usage);
            for (unsigned long n : numbers)
                if (n > largest)
                    reader.fail(where,
                                "{" + inside + "}: " + std::to_string(n) + " is above " + std::to_string(largest));
        };
        if (name == "faster") {
            expect(0, "{faster}", 0);
            emit(Faster, where);
        } else if (name == "slower") {
            expect(0, "{slower}", 0);
            emit(Slower, where);
        } else if (name == "speed") {
            expect(1, "{speed N}", 255);
            while (speed < static_cast<long>(numbers[0])) emit(Faster, where);
            while (speed > static_cast<long>(numbers[0])) emit(Slower, where);
        } else if (name == "pause") {
            expect(1, "{pause FRAMES}", scriptBytes);
            if (numbers[0] == 0) reader.fail(where, "{pause 0}: a pause lasts at least 1 frame");
            const long resume = speed;
            while (speed > 0) emit(Slower, where);
            for (unsigned long i = 0; i < numbers[0]; ++i) emit(pauseGlyph, where);
            while (speed < resume) emit(Faster, where);
        } else if (name == "cycle") {
            if (numbers.size() == 3 && numbers[1] > 255 && numbers[0] <= 255)
                reader.fail(where, "{" + inside + "}: " + std::to_string(numbers[1]) +
                                       " is above 255: the end colour is stored in a byte, so a range ends at 255 "
                                       "at most, and colour 255 never cycles; {cycle " +
                                       std::to_string(numbers[0]) + " 255 " + std::to_string(numbers[2]) +
                                       "} cycles colours " + std::to_string(numbers[0]) + "-254");
            expect(3, "{cycle FIRST END DELAY}", 255);
            if (numbers[0] >= numbers[1])
                reader.fail(where, "{" + inside + "}: the first colour must lie below the end colour");
            emit(CyclePush, where);
            for (unsigned long n : numbers) emit(static_cast<uint8_t>(n), where);
        } else if (name == "pop") {
            const bool restore = parts.size() == 2 && parts[1] == "restore";
            if (!(parts.size() == 1 || restore)) reader.fail(where, "{" + inside + "}: write {pop} or {pop restore}");
            emit(restore ? CyclePopRestore : CyclePop, where);
        } else if (name == "copy") {
            if (numbers.size() == 3 && numbers[1] > 255 && numbers[0] <= 255)
                reader.fail(where, "{" + inside + "}: " + std::to_string(numbers[1]) +
                                       " is above 255: the end colour is stored in a byte, so a copy's sources end "
                                       "at 255 at most, and colour 255 is never copied from");
            expect(3, "{copy FROM UNTIL TO}", 255);
            if (numbers[0] >= numbers[1])
                reader.fail(where, "{" + inside + "}: the first source colour must lie below the end");
            if (numbers[2] + (numbers[1] - numbers[0]) > 256)
                reader.fail(where, "{" + inside + "}: the copy runs past colour 255");
            emit(PaletteCopy, where);
            for (unsigned long n : numbers) emit(static_cast<uint8_t>(n), where);
        } else if (name == "restart") {
            expect(0, "{restart}", 0);
            emit(Restart, where);
        } else if (name == "byte") {
            expect(1, "{byte N}", 255);
            if (numbersToCome == 0) numbersOf = where;
            emit(static_cast<uint8_t>(numbers[0]), where);
        } else {
            reader.fail(where, "unknown code {" + inside +
                                   "}; the codes are {faster} {slower} {speed N} {pause N} {cycle FIRST END DELAY} "
                                   "{pop} {pop restore} {copy FROM UNTIL TO} {restart} {byte N}");
        }
    }
    out.end = reader.position();
    if (!restarted) emit(Restart, out.end);
    return out;
}

namespace {

// The frames of a pause that starts at `at`, where the speed is `speed`: `speed` Slowers,
// the pause glyphs, `speed` Fasters, as compileScript writes {pause N}. 0 where there is none.
size_t pauseAt(std::span<const uint8_t> script, size_t at, long speed) {
    if (speed <= 0) return 0;
    const size_t glyphs = at + static_cast<size_t>(speed);
    for (size_t i = at; i < glyphs; ++i)
        if (i >= script.size() || script[i] != Slower) return 0;
    size_t frames = 0;
    while (glyphs + frames < script.size() && script[glyphs + frames] == pauseGlyph) ++frames;
    if (frames == 0 || frames > scriptBytes) return 0;
    for (size_t i = glyphs + frames; i < glyphs + frames + static_cast<size_t>(speed); ++i)
        if (i >= script.size() || script[i] != Faster) return 0;
    return frames;
}

}  // namespace

std::string decompileScript(std::span<const uint8_t> script, unsigned startSpeed) {
    size_t length = script.size();
    const size_t pass = showfile::scriptPassLength(script);
    while (length > pass && script[length - 1] == 0) --length;
    const std::span<const uint8_t> kept = script.first(length);
    std::string out;
    size_t lineStart = 0;
    auto breakLine = [&] {
        out += '\n';
        lineStart = out.size();
    };
    // The speed as compileScript counts it, for {pause N}.
    long speed = startSpeed;
    for (size_t at = 0; at < length; at = showfile::nextScriptRead(kept, at)) {
        const uint8_t b = script[at];
        if (const size_t frames = b == Slower ? pauseAt(kept, at, speed) : 0) {
            out += "{pause " + std::to_string(frames) + "}";
            // The loop steps on to the byte after the last Faster.
            at += 2 * static_cast<size_t>(speed) + frames - 1;
            continue;
        }
        if (b == Faster) ++speed;
        if (b == Slower) --speed;
        // A code whose numbers the markup would refuse is written byte by byte, its numbers
        // too, so that they are read back as numbers; it stands where the reader never
        // goes, or the show breaks its rules anyway.
        const bool parameters =
            at + 3 < length && (b == CyclePush ? script[at + 1] < script[at + 2]
                                               : script[at + 1] < script[at + 2] &&
                                                     script[at + 3] + (script[at + 2] - script[at + 1]) <= 256);
        auto numbers = [&] {
            return std::to_string(script[at + 1]) + " " + std::to_string(script[at + 2]) + " " +
                   std::to_string(script[at + 3]);
        };
        if (b == Faster) {
            out += "{faster}";
        } else if (b == Slower) {
            out += "{slower}";
        } else if (b == CyclePush && parameters) {
            out += "{cycle " + numbers() + "}";
        } else if (b == PaletteCopy && parameters) {
            out += "{copy " + numbers() + "}";
        } else if (showfile::takesNumbers(b)) {
            for (size_t i = at; i < showfile::nextScriptRead(kept, at); ++i)
                out += "{byte " + std::to_string(script[i]) + "}";
        } else if (b == CyclePop) {
            out += "{pop}";
        } else if (b == CyclePopRestore) {
            out += "{pop restore}";
        } else if (b == Restart) {
            out += "{restart}";
            breakLine();
        } else if (b == '{' || b == '}') {
            out += static_cast<char>(b);
            out += static_cast<char>(b);
        } else {
            const char32_t c = cp437::toUnicode(b);
            const bool plain = b != 0 && b != 0xFF && !isCodeByte(b) && c != 0xA0 && cp437::fromUnicode(c) == b;
            out += plain ? cp437::toUtf8(b) : "{byte " + std::to_string(b) + "}";
            if (b == ' ' && out.size() - lineStart > 72) breakLine();
        }
    }
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

}  // namespace authoring
