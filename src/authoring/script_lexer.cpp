#include "authoring/script_lexer.h"

#include <cstdio>

#include "authoring/text_codec.h"
#include "common/cp437.h"
#include "common/input_error.h"
#include "show/show_data.h"

namespace authoring {

namespace {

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

}  // namespace

bool isCodeByte(uint8_t b) {
    return b == Restart || b == Faster || b == Slower || b == CyclePush || b == CyclePopRestore || b == CyclePop ||
           b == PaletteCopy;
}

bool MarkupLexer::next(MarkupPiece& piece) {
    for (;;) {
        if (done()) return false;
        const SourcePosition where = position();
        const char32_t c = nextCodePoint();
        if (c == '\n' || c == '\r') continue;
        piece.where = where;
        piece.isCode = false;
        if (c == '}') {
            if (!peekIs('}')) fail(where, "a lone '}': write }} for a literal brace");
            nextCodePoint();
            piece.byte = '}';
            piece.character = c;
        } else if (c != '{') {
            piece.byte = textByte(where, c);
            piece.character = c;
        } else if (peekIs('{')) {
            nextCodePoint();
            piece.byte = '{';
            piece.character = c;
        } else {
            piece.isCode = true;
            piece.inside = codeInside(where);
            piece.words = words(piece.inside);
        }
        return true;
    }
}

void MarkupLexer::fail(SourcePosition where, const std::string& message) const {
    throw InputError(file_ + ":" + std::to_string(where.line) + ":" + std::to_string(where.column) + ": " + message);
}

char32_t MarkupLexer::nextCodePoint() {
    const std::optional<char32_t> decoded = authoring::nextCodePoint(text_, at_);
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

uint8_t MarkupLexer::textByte(SourcePosition where, char32_t c) const {
    const std::optional<uint8_t> b = cp437::fromUnicode(c);
    const std::string codePoint = characterName(c);
    if (!b)
        fail(where, "character " + codePoint + " has no place in code page 437; write {byte N} for the byte you mean");
    if (isCodeByte(*b))
        fail(where, "character " + codePoint + " is byte " + std::to_string(*b) + ", the code " + codeName(*b) +
                        ", and would not show as text; write the code in braces, or {byte " + std::to_string(*b) +
                        "} to store the byte as it stands");
    return *b;
}

// After the opening brace: the code's text, up to the closing one on the same line.
std::string MarkupLexer::codeInside(SourcePosition where) {
    std::string inside;
    for (;;) {
        if (done() || peekIs('\n')) fail(where, "a code without its closing '}'");
        const char32_t d = nextCodePoint();
        if (d == '}') return inside;
        if (d >= 0x80) fail(where, "a code holds only letters, digits and spaces");
        inside += static_cast<char>(d);
    }
}

}  // namespace authoring
