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
// `ansiSys`: the console obeyed ANSI escape sequences (pc/ansi_console.h), so the text form
// leaves them out, as the screen did; the raw form keeps every byte.
std::string dosOutputIn(std::string_view bytes, DosOutputForm form, bool ansiSys = false);

}  // namespace render
