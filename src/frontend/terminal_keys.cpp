#include "frontend/terminal_keys.h"

#include <SDL_scancode.h>

#include <array>
#include <charconv>

#include "frontend/scan_codes.h"

namespace frontend {

namespace {

constexpr char escape = '\x1b';
constexpr char interruptByte = '\x03';

enum Modifier : unsigned { Shift = 1, Alt = 2, Ctrl = 4 };

struct Typed {
    SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN;
    unsigned modifiers = 0;
};

// The US keyboard's keys for the printable characters. + and - are the keypad's: the keys
// a show listens for, and the only way a terminal lets anyone press them.
Typed typedCharacter(unsigned char c) {
    if (c >= 'a' && c <= 'z') return {static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'a'))};
    if (c >= 'A' && c <= 'Z') return {static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'A')), Shift};
    if (c >= '1' && c <= '9') return {static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (c - '1'))};
    if (c >= 0x01 && c <= 0x1A && c != '\t' && c != '\r' && c != '\n' && c != '\b')
        return {static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 1)), Ctrl};
    constexpr std::string_view shiftedDigits = ")!@#$%^&*(";
    if (const size_t digit = shiftedDigits.find(static_cast<char>(c)); digit != shiftedDigits.npos)
        return {digit == 0 ? SDL_SCANCODE_0 : static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (digit - 1)), Shift};
    struct Pair {
        char plain, shifted;
        SDL_Scancode scancode;
    };
    constexpr Pair pairs[] = {
        {'=', '\0', SDL_SCANCODE_EQUALS},
        {'\0', '_', SDL_SCANCODE_MINUS},
        {'[', '{', SDL_SCANCODE_LEFTBRACKET},
        {']', '}', SDL_SCANCODE_RIGHTBRACKET},
        {'\\', '|', SDL_SCANCODE_BACKSLASH},
        {';', ':', SDL_SCANCODE_SEMICOLON},
        {'\'', '"', SDL_SCANCODE_APOSTROPHE},
        {'`', '~', SDL_SCANCODE_GRAVE},
        {',', '<', SDL_SCANCODE_COMMA},
        {'.', '>', SDL_SCANCODE_PERIOD},
        {'/', '?', SDL_SCANCODE_SLASH},
        {' ', '\0', SDL_SCANCODE_SPACE},
        {'0', '\0', SDL_SCANCODE_0},
        {'+', '\0', SDL_SCANCODE_KP_PLUS},
        {'-', '\0', SDL_SCANCODE_KP_MINUS},
        {'\r', '\0', SDL_SCANCODE_RETURN},
        {'\n', '\0', SDL_SCANCODE_RETURN},
        {'\t', '\0', SDL_SCANCODE_TAB},
        {'\x7f', '\0', SDL_SCANCODE_BACKSPACE},
        {'\b', '\0', SDL_SCANCODE_BACKSPACE},
    };
    for (const Pair& pair : pairs) {
        if (pair.plain == static_cast<char>(c)) return {pair.scancode};
        if (pair.shifted == static_cast<char>(c)) return {pair.scancode, Shift};
    }
    return {};
}

// The kitty keyboard protocol's key numbers: the unshifted character for the keys that type
// one, private-use code points for the others.
SDL_Scancode kittyKey(unsigned code) {
    if (code < 0x80) {
        switch (code) {
            case 27:
                return SDL_SCANCODE_ESCAPE;
            case '-':
                return SDL_SCANCODE_MINUS;
            case '+':
                return SDL_SCANCODE_KP_PLUS;
            default: {
                const Typed typed = typedCharacter(static_cast<unsigned char>(code));
                return typed.modifiers == 0 ? typed.scancode : SDL_SCANCODE_UNKNOWN;
            }
        }
    }
    struct Pair {
        unsigned code;
        SDL_Scancode scancode;
    };
    constexpr Pair functional[] = {
        {57358, SDL_SCANCODE_CAPSLOCK},    {57359, SDL_SCANCODE_SCROLLLOCK}, {57360, SDL_SCANCODE_NUMLOCKCLEAR},
        {57361, SDL_SCANCODE_PRINTSCREEN}, {57362, SDL_SCANCODE_PAUSE},      {57363, SDL_SCANCODE_APPLICATION},
        {57409, SDL_SCANCODE_KP_PERIOD},   {57410, SDL_SCANCODE_KP_DIVIDE},  {57411, SDL_SCANCODE_KP_MULTIPLY},
        {57412, SDL_SCANCODE_KP_MINUS},    {57413, SDL_SCANCODE_KP_PLUS},    {57414, SDL_SCANCODE_KP_ENTER},
        {57417, SDL_SCANCODE_KP_4},        {57418, SDL_SCANCODE_KP_6},       {57419, SDL_SCANCODE_KP_8},
        {57420, SDL_SCANCODE_KP_2},        {57421, SDL_SCANCODE_KP_9},       {57422, SDL_SCANCODE_KP_3},
        {57423, SDL_SCANCODE_KP_7},        {57424, SDL_SCANCODE_KP_1},       {57425, SDL_SCANCODE_KP_0},
        {57426, SDL_SCANCODE_KP_PERIOD},   {57427, SDL_SCANCODE_KP_5},       {57441, SDL_SCANCODE_LSHIFT},
        {57442, SDL_SCANCODE_LCTRL},       {57443, SDL_SCANCODE_LALT},       {57444, SDL_SCANCODE_LGUI},
        {57447, SDL_SCANCODE_RSHIFT},      {57448, SDL_SCANCODE_RCTRL},      {57449, SDL_SCANCODE_RALT},
        {57450, SDL_SCANCODE_RGUI},
    };
    if (code >= 57399 && code <= 57408)
        return code == 57399 ? SDL_SCANCODE_KP_0 : static_cast<SDL_Scancode>(SDL_SCANCODE_KP_1 + (code - 57400));
    for (const Pair& pair : functional)
        if (pair.code == code) return pair.scancode;
    return SDL_SCANCODE_UNKNOWN;
}

// The keys of CSI sequences that end in a letter (arrows, Home, End, F1-F4) or in ~.
SDL_Scancode csiKey(char final, unsigned number) {
    switch (final) {
        case 'A':
            return SDL_SCANCODE_UP;
        case 'B':
            return SDL_SCANCODE_DOWN;
        case 'C':
            return SDL_SCANCODE_RIGHT;
        case 'D':
            return SDL_SCANCODE_LEFT;
        case 'H':
            return SDL_SCANCODE_HOME;
        case 'F':
            return SDL_SCANCODE_END;
        case 'P':
            return SDL_SCANCODE_F1;
        case 'Q':
            return SDL_SCANCODE_F2;
        case 'R':
            return SDL_SCANCODE_F3;
        case 'S':
            return SDL_SCANCODE_F4;
        case 'E':
            return SDL_SCANCODE_KP_5;
        case '~':
            break;
        default:
            return SDL_SCANCODE_UNKNOWN;
    }
    constexpr std::array<SDL_Scancode, 25> tilde = {
        SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_HOME,     SDL_SCANCODE_INSERT,  SDL_SCANCODE_DELETE, SDL_SCANCODE_END,
        SDL_SCANCODE_PAGEUP,  SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_HOME,    SDL_SCANCODE_END,    SDL_SCANCODE_UNKNOWN,
        SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_F1,       SDL_SCANCODE_F2,      SDL_SCANCODE_F3,     SDL_SCANCODE_F4,
        SDL_SCANCODE_F5,      SDL_SCANCODE_UNKNOWN,  SDL_SCANCODE_F6,      SDL_SCANCODE_F7,     SDL_SCANCODE_F8,
        SDL_SCANCODE_F9,      SDL_SCANCODE_F10,      SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_F11,    SDL_SCANCODE_F12,
    };
    return number < tilde.size() ? tilde[number] : SDL_SCANCODE_UNKNOWN;
}

// One key typed: modifiers down, the key down and up, modifiers up.
void type(SDL_Scancode scancode, unsigned modifiers, KeyInput& input) {
    const auto key = setOneKey(scancode);
    if (!key) return;
    constexpr std::pair<Modifier, SDL_Scancode> held[] = {
        {Ctrl, SDL_SCANCODE_LCTRL}, {Alt, SDL_SCANCODE_LALT}, {Shift, SDL_SCANCODE_LSHIFT}};
    for (const auto& [bit, modifier] : held)
        if (modifiers & bit) input.keys.push_back({*setOneKey(modifier), KeyAction::Press});
    input.keys.push_back({*key, KeyAction::Press});
    input.keys.push_back({*key, KeyAction::Release});
    for (auto it = std::rbegin(held); it != std::rend(held); ++it)
        if (modifiers & it->first) input.keys.push_back({*setOneKey(it->second), KeyAction::Release});
}

void typeCharacter(unsigned char c, unsigned modifiers, KeyInput& input) {
    if (c == interruptByte && modifiers == 0) {
        input.interrupt = true;
        return;
    }
    const Typed typed = typedCharacter(c);
    type(typed.scancode, typed.modifiers | modifiers, input);
}

// A CSI parameter list: fields split by ';', their parts by ':'; missing numbers are 0.
std::array<std::array<unsigned, 3>, 3> parameters(std::string_view text) {
    std::array<std::array<unsigned, 3>, 3> fields{};
    size_t field = 0, part = 0;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ';') {
            ++field, part = 0, ++i;
        } else if (text[i] == ':') {
            ++part, ++i;
        } else {
            unsigned value = 0;
            const auto [end, error] = std::from_chars(text.data() + i, text.data() + text.size(), value);
            if (error != std::errc{} || end == text.data() + i) break;
            if (field < 3 && part < 3) fields[field][part] = value;
            i = end - text.data();
        }
    }
    return fields;
}

}  // namespace

size_t TerminalKeyReader::completeLength() const {
    if (pending_.size() < 2) return 0;
    const char kind = pending_[1];
    // Esc after Esc: a held Esc repeating, each one the key.
    if (kind == escape) return 1;
    if (kind == '[') {
        for (size_t i = 2; i < pending_.size(); ++i)
            if (pending_[i] >= 0x40 && pending_[i] <= 0x7E) return i + 1;
        return 0;
    }
    if (kind == 'O') return pending_.size() >= 3 ? 3 : 0;
    if (kind == '_' || kind == 'P') {
        // A terminal's reply in a string (kitty graphics, DCS), ended by ESC backslash.
        const size_t end = pending_.find("\x1b\\", 2);
        return end == std::string::npos ? 0 : end + 2;
    }
    return 2;
}

void TerminalKeyReader::decode(std::string_view sequence, KeyInput& input) {
    if (sequence.size() == 1) {
        type(SDL_SCANCODE_ESCAPE, 0, input);
        return;
    }
    // Esc before a key is how a terminal sends Alt with it.
    if (sequence.size() == 2) {
        typeCharacter(static_cast<unsigned char>(sequence[1]), Alt, input);
        return;
    }
    if (sequence[1] == 'O') {
        type(csiKey(sequence[2], 0), 0, input);
        return;
    }
    if (sequence[1] != '[') return;
    const std::string_view body = sequence.substr(2, sequence.size() - 3);
    // Replies to queries (?, >) and anything else that names no key are dropped.
    if (!body.empty() && (body[0] < '0' || body[0] > ';')) return;
    const char final = sequence.back();
    const auto fields = parameters(body);
    const unsigned modifiers = fields[1][0] > 0 ? fields[1][0] - 1 : 0;
    const unsigned event = fields[1][1];
    const SDL_Scancode scancode = final == 'u' ? kittyKey(fields[0][0]) : csiKey(final, fields[0][0]);
    if (final == 'u' && fields[0][0] == 'c' && (modifiers & Ctrl) && event != 3) {
        input.interrupt = true;
        return;
    }
    // With event types reported, a key's press and release come apart, modifiers as keys of
    // their own; the PC's keyboard makes the repeats.
    if (final == 'u' || event != 0) {
        const auto key = setOneKey(scancode);
        if (!key || event == 2) return;
        input.keys.push_back({*key, event == 3 ? KeyAction::Release : KeyAction::Press});
        return;
    }
    type(scancode, modifiers & (Shift | Alt | Ctrl), input);
}

bool TerminalKeyReader::breaksSequence(char byte) const {
    const auto c = static_cast<unsigned char>(byte);
    // Ctrl-C always ends the run, whatever came before it.
    if (byte == interruptByte) return true;
    if (pending_.size() < 2) return false;
    const char kind = pending_[1];
    if (kind == '_' || kind == 'P') {
        // A string takes text and format effectors; an Esc in it must start its terminator.
        if (pending_.back() == escape) return byte != '\\';
        return byte != escape && c < 0x20 && (c < 0x08 || c > 0x0D);
    }
    // A CSI or SS3 sequence is made of bytes 0x20-0x7E alone.
    if (kind == '[' || kind == 'O') return c < 0x20 || c > 0x7E;
    return false;
}

void TerminalKeyReader::abandonSequence(KeyInput& input) {
    const bool string = pending_.size() >= 2 && (pending_[1] == '_' || pending_[1] == 'P');
    if (string && pending_.back() == escape) {
        // The Esc ended the string and begins what follows it.
        pending_ = std::string(1, escape);
        return;
    }
    // A lone Esc is the key; Esc and one byte is that key with Alt, as everywhere else.
    if (pending_.size() <= 2) decode(pending_, input);
    pending_.clear();
}

void TerminalKeyReader::read(std::string_view bytes, Clock::time_point now, KeyInput& input) {
    for (size_t i = 0; i < bytes.size();) {
        const char byte = bytes[i];
        if (pending_.empty() && byte != escape) {
            const auto c = static_cast<unsigned char>(byte);
            // The bytes of a UTF-8 character no US key types.
            if (c < 0x80) typeCharacter(c, 0, input);
            ++i;
            continue;
        }
        if (!pending_.empty() && breaksSequence(byte)) {
            // The byte is read again, on its own or after the Esc that is left.
            abandonSequence(input);
            continue;
        }
        if (pending_.empty()) pendingSince_ = now;
        pending_ += byte;
        ++i;
        if (const size_t length = completeLength()) {
            decode(std::string_view(pending_).substr(0, length), input);
            pending_.erase(0, length);
        }
    }
}

void TerminalKeyReader::expire(Clock::time_point now, KeyInput& input) {
    if (pending_.empty() || now - pendingSince_ < escapeTimeout) return;
    // A lone Esc is the key, and so is one that came inside a string and never began its
    // terminator. Anything else is the start of a sequence that never ended: dropped.
    if (pending_.back() == escape) type(SDL_SCANCODE_ESCAPE, 0, input);
    pending_.clear();
}

std::optional<TerminalKeyReader::Clock::time_point> TerminalKeyReader::deadline() const {
    if (pending_.empty()) return std::nullopt;
    return pendingSince_ + escapeTimeout;
}

}  // namespace frontend
