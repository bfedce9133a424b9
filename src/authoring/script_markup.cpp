#include "authoring/script_markup.h"

#include <string_view>

#include "authoring/script_lexer.h"
#include "authoring/text_codec.h"
#include "common/cp437.h"
#include "common/input_error.h"
#include "show/show_data.h"
#include "showfile/script_walk.h"

namespace authoring {

namespace {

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

// The bytes compiled so far, and what the player's reader will make of them: its speed,
// whether it has read a Restart, and how many of the numbers of a code written as {byte N}
// are still to come. Every byte goes through `emit`, so {byte N} of a code counts as that
// code.
class ScriptWriter {
public:
    explicit ScriptWriter(unsigned startSpeed) : speed_(startSpeed) {}

    void emit(uint8_t b, SourcePosition where, char32_t character = 0) {
        out_.bytes.push_back(b);
        out_.positions.push_back(where);
        out_.characters.push_back(character);
        if (numbersToCome_ > 0) {
            --numbersToCome_;
            return;
        }
        if (b == Faster) ++speed_;
        if (b == Slower) --speed_;
        if (b == Restart) restarted_ = true;
        if (showfile::takesNumbers(b)) numbersToCome_ = 3;
    }
    // Fasters or Slowers until the speed is `target`.
    void emitSpeed(long target, SourcePosition where) {
        while (speed_ < target) emit(Faster, where);
        while (speed_ > target) emit(Slower, where);
    }

    long speed() const { return speed_; }
    bool amongNumbers() const { return numbersToCome_ > 0; }
    // Where the code written as {byte N} whose numbers are to come began.
    SourcePosition numbersOf() const { return numbersOf_; }
    void noteByteCode(SourcePosition where) {
        if (numbersToCome_ == 0) numbersOf_ = where;
    }

    // The script, ended at `end` with a Restart unless it has one.
    CompiledScript finish(SourcePosition end) {
        out_.end = end;
        if (!restarted_) emit(Restart, end);
        return std::move(out_);
    }

private:
    CompiledScript out_;
    long speed_;
    bool restarted_ = false;
    unsigned numbersToCome_ = 0;
    SourcePosition numbersOf_;
};

// A code in braces with its numbers, and the faults it can be refused with.
class Code {
public:
    Code(const MarkupLexer& lexer, const MarkupPiece& piece, std::vector<unsigned long> numbers)
        : numbers(std::move(numbers)), lexer_(lexer), piece_(piece) {}

    const std::vector<unsigned long> numbers;

    SourcePosition where() const { return piece_.where; }
    const std::vector<std::string>& words() const { return piece_.words; }
    [[noreturn]] void failAt(const std::string& message) const { lexer_.fail(piece_.where, message); }
    // "{the code}: message".
    [[noreturn]] void fail(const std::string& message) const { failAt("{" + piece_.inside + "}: " + message); }
    // Exactly `count` numbers, none above `largest`; `usage` is how to write the code.
    void expect(size_t count, const char* usage, unsigned long largest) const {
        if (numbers.size() != count) failAt("{" + piece_.inside + "}: write " + usage);
        for (unsigned long n : numbers)
            if (n > largest) fail(std::to_string(n) + " is above " + std::to_string(largest));
    }
    // FIRST END and a third number, the first below the end and the end stored in a byte:
    // `endPastByte` says what that means for this code, `firstNotBelow` is the fault of a
    // first colour at or past the end.
    void expectRange(const char* usage, const std::string& endPastByte, const char* firstNotBelow) const {
        if (numbers.size() == 3 && numbers[1] > 255 && numbers[0] <= 255)
            fail(std::to_string(numbers[1]) + " is above 255: the end colour is stored in a byte, " + endPastByte);
        expect(3, usage, 255);
        if (numbers[0] >= numbers[1]) fail(firstNotBelow);
    }

private:
    const MarkupLexer& lexer_;
    const MarkupPiece& piece_;
};

void writeOneByte(const Code& code, ScriptWriter& script, const char* usage, uint8_t b) {
    code.expect(0, usage, 0);
    script.emit(b, code.where());
}

void writeSpeed(const Code& code, ScriptWriter& script) {
    code.expect(1, "{speed N}", 255);
    script.emitSpeed(static_cast<long>(code.numbers[0]), code.where());
}

void writePause(const Code& code, ScriptWriter& script) {
    code.expect(1, "{pause FRAMES}", scriptBytes);
    if (code.numbers[0] == 0) code.failAt("{pause 0}: a pause lasts at least 1 frame");
    const long resume = script.speed();
    // Slowers bring a speed above 0 down to 0; a count below 0 is left as it stands.
    if (resume > 0) script.emitSpeed(0, code.where());
    for (unsigned long i = 0; i < code.numbers[0]; ++i) script.emit(pauseGlyph, code.where());
    script.emitSpeed(resume, code.where());
}

void writeCycle(const Code& code, ScriptWriter& script) {
    const std::vector<unsigned long>& n = code.numbers;
    code.expectRange("{cycle FIRST END DELAY}",
                     n.size() == 3 ? "so a range ends at 255 at most, and colour 255 never cycles; {cycle " +
                                         std::to_string(n[0]) + " 255 " + std::to_string(n[2]) + "} cycles colours " +
                                         std::to_string(n[0]) + "-254"
                                   : "",
                     "the first colour must lie below the end colour");
    script.emit(CyclePush, code.where());
    for (unsigned long number : n) script.emit(static_cast<uint8_t>(number), code.where());
}

void writePop(const Code& code, ScriptWriter& script) {
    const std::vector<std::string>& words = code.words();
    const bool restore = words.size() == 2 && words[1] == "restore";
    if (!(words.size() == 1 || restore)) code.fail("write {pop} or {pop restore}");
    script.emit(restore ? CyclePopRestore : CyclePop, code.where());
}

void writeCopy(const Code& code, ScriptWriter& script) {
    const std::vector<unsigned long>& n = code.numbers;
    code.expectRange("{copy FROM UNTIL TO}",
                     "so a copy's sources end at 255 at most, and colour 255 is never copied from",
                     "the first source colour must lie below the end");
    if (n[2] + (n[1] - n[0]) > 256) code.fail("the copy runs past colour 255");
    script.emit(PaletteCopy, code.where());
    for (unsigned long number : n) script.emit(static_cast<uint8_t>(number), code.where());
}

void writeByte(const Code& code, ScriptWriter& script) {
    code.expect(1, "{byte N}", 255);
    script.noteByteCode(code.where());
    script.emit(static_cast<uint8_t>(code.numbers[0]), code.where());
}

// The codes of the markup, by the first word in their braces.
struct CodeForm {
    std::string_view name;
    // Whether the words after the name are numbers ({pop restore}'s is not).
    bool numbered;
    // Whether the code may stand among the three numbers of a code written as {byte N}.
    bool amongNumbers;
    void (*write)(const Code& code, ScriptWriter& script);
};

constexpr CodeForm codeForms[] = {
    {"faster", true, false, [](const Code& c, ScriptWriter& s) { writeOneByte(c, s, "{faster}", Faster); }},
    {"slower", true, false, [](const Code& c, ScriptWriter& s) { writeOneByte(c, s, "{slower}", Slower); }},
    {"speed", true, false, writeSpeed},
    {"pause", true, false, writePause},
    {"cycle", true, false, writeCycle},
    {"pop", false, false, writePop},
    {"copy", true, false, writeCopy},
    {"restart", true, false, [](const Code& c, ScriptWriter& s) { writeOneByte(c, s, "{restart}", Restart); }},
    {"byte", true, true, writeByte},
};

const CodeForm* findCodeForm(std::string_view name) {
    for (const CodeForm& form : codeForms)
        if (form.name == name) return &form;
    return nullptr;
}

void writeCode(const MarkupLexer& lexer, const MarkupPiece& piece, ScriptWriter& script) {
    const std::string name = piece.words.empty() ? "" : piece.words[0];
    const CodeForm* form = findCodeForm(name);
    if (script.amongNumbers() && !(form && form->amongNumbers)) {
        const SourcePosition of = script.numbersOf();
        lexer.fail(piece.where, "{" + piece.inside + "} stands among the three numbers of the code at " +
                                    std::to_string(of.line) + ":" + std::to_string(of.column) +
                                    ", which the player reads as numbers; write them with {byte N} or as text");
    }
    std::vector<unsigned long> numbers;
    if (!form || form->numbered) {
        for (size_t i = 1; i < piece.words.size(); ++i) {
            unsigned long value = 0;
            if (!parseNumber(piece.words[i], value))
                lexer.fail(piece.where, "{" + piece.inside + "}: '" + piece.words[i] + "' is not a number");
            numbers.push_back(value);
        }
    }
    if (!form)
        lexer.fail(piece.where, "unknown code {" + piece.inside +
                                    "}; the codes are {faster} {slower} {speed N} {pause N} {cycle FIRST END DELAY} "
                                    "{pop} {pop restore} {copy FROM UNTIL TO} {restart} {byte N}");
    form->write(Code(lexer, piece, std::move(numbers)), script);
}

}  // namespace

CompiledScript compileScript(std::string_view text, const std::string& fileName, unsigned startSpeed) {
    MarkupLexer lexer(text, fileName);
    ScriptWriter script(startSpeed);
    MarkupPiece piece;
    // Every fault of the text is reported, each piece on its own; text that is not UTF-8
    // ends the reading, since what follows a broken sequence cannot be told apart.
    std::string faults;
    for (;;) {
        try {
            if (!lexer.next(piece)) break;
            if (piece.isCode) {
                writeCode(lexer, piece, script);
            } else {
                script.emit(piece.byte, piece.where, piece.character);
            }
        } catch (const InputError& fault) {
            faults += (faults.empty() ? "" : "\n") + std::string(fault.what());
            if (std::string_view(fault.what()).ends_with(notUtf8)) break;
        }
    }
    if (!faults.empty()) throw InputError(faults);
    return script.finish(lexer.position());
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
