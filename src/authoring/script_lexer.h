#pragma once
// The first step of reading script markup (script_markup.h): the text cut into its pieces,
// glyph bytes and codes in braces, each with where it was written. Faults of the text itself
// (malformed UTF-8, characters outside code page 437, unbalanced braces) are found here.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/script_markup.h"

namespace authoring {

// The bytes that the player reads as codes, whatever else they are in code page 437.
bool isCodeByte(uint8_t b);

// One piece of markup: a byte of text (a character, or a doubled brace), or a code.
struct MarkupPiece {
    SourcePosition where;
    bool isCode = false;
    // Text: the glyph byte, and the character it was written as.
    uint8_t byte = 0;
    char32_t character = 0;
    // A code: what stands between its braces, and that cut into words at spaces and tabs.
    std::string inside;
    std::vector<std::string> words;
};

class MarkupLexer {
public:
    MarkupLexer(std::string_view text, const std::string& fileName) : text_(text), file_(fileName) {}

    // The next piece into `piece`; false at the end of the text. Line breaks are no pieces.
    bool next(MarkupPiece& piece);
    // Just past what has been read.
    SourcePosition position() const { return position_; }
    // Throws an InputError "file:line:column: message".
    [[noreturn]] void fail(SourcePosition where, const std::string& message) const;

private:
    bool done() const { return at_ >= text_.size(); }
    bool peekIs(char c) const { return at_ < text_.size() && text_[at_] == c; }
    // The next code point; malformed UTF-8 is a fault.
    char32_t nextCodePoint();
    uint8_t textByte(SourcePosition where, char32_t c) const;
    std::string codeInside(SourcePosition where);

    std::string_view text_;
    const std::string& file_;
    size_t at_ = 0;
    SourcePosition position_;
};

}  // namespace authoring
