#pragma once
// What a show writes through DOS, as the text screen showed it: DOS puts each byte on the
// screen as its code page 437 glyph (ESC is an arrow, not the start of a terminal command),
// except the bytes its console treats as moves and signals.
#include <string>
#include <string_view>

namespace render {

enum class DosOutputForm {
    Text,  // UTF-8 glyphs; CR, LF, tab and backspace kept as moves; the bell left out
    Raw,   // the bytes as the show wrote them
};

std::string dosOutputAsText(std::string_view bytes);
std::string dosOutputIn(std::string_view bytes, DosOutputForm form);

}  // namespace render
