#include "pc/bios_keystroke_table.h"

#include "pc/bios_keyboard.h"

namespace pc {

namespace {

enum class Kind : uint8_t { None, Other, Letter, Keypad };

struct Row {
    Kind kind;
    uint16_t normal, shifted, ctrl, alt;
};

constexpr Row none{Kind::None, 0, 0, 0, 0};
constexpr Row other(uint16_t normal, uint16_t shifted, uint16_t ctrl, uint16_t alt) {
    return {Kind::Other, normal, shifted, ctrl, alt};
}
// A letter key: its scan code and lower-case character.
constexpr Row letter(uint8_t code, char c) {
    const uint16_t scan = static_cast<uint16_t>(code << 8);
    return {Kind::Letter, static_cast<uint16_t>(scan | c), static_cast<uint16_t>(scan | (c - 0x20)),
            static_cast<uint16_t>(scan | (c - 0x60)), scan};
}
// A keypad key: its cursor keystroke without Num Lock, its digit with it.
constexpr Row keypad(uint16_t cursor, uint16_t digit, uint16_t ctrl) {
    return {Kind::Keypad, cursor, digit, ctrl, 0};
}
// F1 to F10: 3B00.., Shift 5400.., Ctrl 5E00.., Alt 6800.. .
constexpr Row function(uint8_t n) {
    return other(static_cast<uint16_t>((0x3B + n) << 8), static_cast<uint16_t>((0x54 + n) << 8),
                 static_cast<uint16_t>((0x5E + n) << 8), static_cast<uint16_t>((0x68 + n) << 8));
}

// Make codes 0x00 to 0x58 of the main keyboard.
constexpr Row mainKeys[0x59] = {
    none,
    other(0x011B, 0x011B, 0x011B, 0x0100),  // 01 Esc
    other(0x0231, 0x0221, 0, 0x7800),       // 02 1 !
    other(0x0332, 0x0340, 0x0300, 0x7900),  // 03 2 @
    other(0x0433, 0x0423, 0, 0x7A00),       // 04 3 #
    other(0x0534, 0x0524, 0, 0x7B00),       // 05 4 $
    other(0x0635, 0x0625, 0, 0x7C00),       // 06 5 %
    other(0x0736, 0x075E, 0x071E, 0x7D00),  // 07 6 ^
    other(0x0837, 0x0826, 0, 0x7E00),       // 08 7 &
    other(0x0938, 0x092A, 0, 0x7F00),       // 09 8 *
    other(0x0A39, 0x0A28, 0, 0x8000),       // 0A 9 (
    other(0x0B30, 0x0B29, 0, 0x8100),       // 0B 0 )
    other(0x0C2D, 0x0C5F, 0x0C1F, 0x8200),  // 0C - _
    other(0x0D3D, 0x0D2B, 0, 0x8300),       // 0D = +
    other(0x0E08, 0x0E08, 0x0E7F, 0x0E00),  // 0E Backspace
    other(0x0F09, 0x0F00, 0x9400, 0xA500),  // 0F Tab
    letter(0x10, 'q'),
    letter(0x11, 'w'),
    letter(0x12, 'e'),
    letter(0x13, 'r'),
    letter(0x14, 't'),
    letter(0x15, 'y'),
    letter(0x16, 'u'),
    letter(0x17, 'i'),
    letter(0x18, 'o'),
    letter(0x19, 'p'),
    other(0x1A5B, 0x1A7B, 0x1A1B, 0x1A00),  // 1A [ {
    other(0x1B5D, 0x1B7D, 0x1B1D, 0x1B00),  // 1B ] }
    other(0x1C0D, 0x1C0D, 0x1C0A, 0x1C00),  // 1C Enter
    none,                                   // 1D Ctrl
    letter(0x1E, 'a'),
    letter(0x1F, 's'),
    letter(0x20, 'd'),
    letter(0x21, 'f'),
    letter(0x22, 'g'),
    letter(0x23, 'h'),
    letter(0x24, 'j'),
    letter(0x25, 'k'),
    letter(0x26, 'l'),
    other(0x273B, 0x273A, 0, 0x2700),       // 27 ; :
    other(0x2827, 0x2822, 0, 0x2800),       // 28 ' "
    other(0x2960, 0x297E, 0, 0x2900),       // 29 ` ~
    none,                                   // 2A left Shift
    other(0x2B5C, 0x2B7C, 0x2B1C, 0x2B00),  // 2B backslash |
    letter(0x2C, 'z'),
    letter(0x2D, 'x'),
    letter(0x2E, 'c'),
    letter(0x2F, 'v'),
    letter(0x30, 'b'),
    letter(0x31, 'n'),
    letter(0x32, 'm'),
    other(0x332C, 0x333C, 0, 0x3300),       // 33 , <
    other(0x342E, 0x343E, 0, 0x3400),       // 34 . >
    other(0x352F, 0x353F, 0, 0x3500),       // 35 / ?
    none,                                   // 36 right Shift
    other(0x372A, 0x372A, 0x9600, 0x3700),  // 37 keypad *
    none,                                   // 38 Alt
    other(0x3920, 0x3920, 0x3920, 0x3920),  // 39 Space
    none,                                   // 3A Caps Lock
    function(0),
    function(1),
    function(2),
    function(3),
    function(4),
    function(5),
    function(6),
    function(7),
    function(8),
    function(9),
    none,                                   // 45 Num Lock
    none,                                   // 46 Scroll Lock
    keypad(0x4700, 0x4737, 0x7700),         // 47 keypad 7 Home
    keypad(0x4800, 0x4838, 0x8D00),         // 48 keypad 8 Up
    keypad(0x4900, 0x4939, 0x8400),         // 49 keypad 9 PgUp
    other(0x4A2D, 0x4A2D, 0x8E00, 0x4A00),  // 4A keypad -
    keypad(0x4B00, 0x4B34, 0x7300),         // 4B keypad 4 Left
    keypad(0x4C00, 0x4C35, 0x8F00),         // 4C keypad 5
    keypad(0x4D00, 0x4D36, 0x7400),         // 4D keypad 6 Right
    other(0x4E2B, 0x4E2B, 0x9000, 0x4E00),  // 4E keypad +
    keypad(0x4F00, 0x4F31, 0x7500),         // 4F keypad 1 End
    keypad(0x5000, 0x5032, 0x9100),         // 50 keypad 2 Down
    keypad(0x5100, 0x5133, 0x7600),         // 51 keypad 3 PgDn
    keypad(0x5200, 0x5230, 0x9200),         // 52 keypad 0 Ins
    keypad(0x5300, 0x532E, 0x9300),         // 53 keypad . Del
    none,                                   // 54 SysReq
    none,
    other(0x565C, 0x567C, 0, 0),            // 56 the 102nd key: backslash |
    other(0x8500, 0x8700, 0x8900, 0x8B00),  // 57 F11
    other(0x8600, 0x8800, 0x8A00, 0x8C00),  // 58 F12
};

static_assert(mainKeys[0x1E].normal == 0x1E61 && mainKeys[0x39].normal == 0x3920 && mainKeys[0x44].normal == 0x4400 &&
                  mainKeys[0x53].normal == 0x5300 && mainKeys[0x58].normal == 0x8600,
              "each row of the table at its make code");

// The extended keys after 0xE0: the gray cursor block, keypad Enter and keypad /. Their
// keystrokes carry 0xE0 as the character, so that programs can tell them from the keypad's.
Row extendedKey(uint8_t code) {
    switch (code) {
        case 0x1C:
            return other(0xE00D, 0xE00D, 0xE00A, 0xA600);
        case 0x35:
            return other(0xE02F, 0xE02F, 0x9500, 0xA400);
        case 0x47:
            return other(0x47E0, 0x47E0, 0x77E0, 0x9700);
        case 0x48:
            return other(0x48E0, 0x48E0, 0x8DE0, 0x9800);
        case 0x49:
            return other(0x49E0, 0x49E0, 0x84E0, 0x9900);
        case 0x4B:
            return other(0x4BE0, 0x4BE0, 0x73E0, 0x9B00);
        case 0x4D:
            return other(0x4DE0, 0x4DE0, 0x74E0, 0x9D00);
        case 0x4F:
            return other(0x4FE0, 0x4FE0, 0x75E0, 0x9F00);
        case 0x50:
            return other(0x50E0, 0x50E0, 0x91E0, 0xA000);
        case 0x51:
            return other(0x51E0, 0x51E0, 0x76E0, 0xA100);
        case 0x52:
            return other(0x52E0, 0x52E0, 0x92E0, 0xA200);
        case 0x53:
            return other(0x53E0, 0x53E0, 0x93E0, 0xA300);
        default:
            return none;
    }
}

}  // namespace

uint16_t translateKeystroke(uint8_t code, bool extended, uint8_t shiftFlags) {
    const Row row = extended ? extendedKey(code) : code < sizeof mainKeys / sizeof mainKeys[0] ? mainKeys[code] : none;
    if (row.kind == Kind::None) return 0;
    if (shiftFlags & altDown) return row.alt;
    if (shiftFlags & ctrlDown) return row.ctrl;
    bool shifted = shiftFlags & (leftShiftDown | rightShiftDown);
    if (row.kind == Kind::Letter && shiftFlags & capsLockOn) shifted = !shifted;
    if (row.kind == Kind::Keypad && shiftFlags & numLockOn) shifted = !shifted;
    return shifted ? row.shifted : row.normal;
}

}  // namespace pc
