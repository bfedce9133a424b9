#pragma once
// The keys of the PC's keyboard, once, with the names each host gives them: the set-1 make
// code the PC's keyboard sends (0xE0 in the high byte for the keys the 101-key keyboard
// added, pc::pauseKey for Pause, which has no make code of its own); the key's USB HID
// usage, by which SDL numbers its scancodes and the terminal's keys are found; the page's
// KeyboardEvent.code; and the name `--press` takes. A key a host cannot name has 0 or "".
#include <cstdint>
#include <string_view>

#include "pc/keyboard_controller.h"

namespace display {

struct SetOneKey {
    uint16_t code = 0;
    uint8_t usbUsage = 0;
    std::string_view domCode;
    std::string_view pressName;
};

// Keys a show cannot tell apart from others (the brackets, the GUI keys) have no `--press`
// name; SysReq is only a key of its own on the command line, as Alt+Print Screen sends it.
inline constexpr SetOneKey setOneKeys[] = {
    {0x01, 41, "Escape", "esc"},
    {0x02, 30, "Digit1", "1"},
    {0x03, 31, "Digit2", "2"},
    {0x04, 32, "Digit3", "3"},
    {0x05, 33, "Digit4", "4"},
    {0x06, 34, "Digit5", "5"},
    {0x07, 35, "Digit6", "6"},
    {0x08, 36, "Digit7", "7"},
    {0x09, 37, "Digit8", "8"},
    {0x0A, 38, "Digit9", "9"},
    {0x0B, 39, "Digit0", "0"},
    {0x0C, 45, "Minus", "minus"},
    {0x0D, 46, "Equal", "equals"},
    {0x0E, 42, "Backspace", "backspace"},
    {0x0F, 43, "Tab", "tab"},
    {0x10, 20, "KeyQ", "q"},
    {0x11, 26, "KeyW", "w"},
    {0x12, 8, "KeyE", "e"},
    {0x13, 21, "KeyR", "r"},
    {0x14, 23, "KeyT", "t"},
    {0x15, 28, "KeyY", "y"},
    {0x16, 24, "KeyU", "u"},
    {0x17, 12, "KeyI", "i"},
    {0x18, 18, "KeyO", "o"},
    {0x19, 19, "KeyP", "p"},
    {0x1A, 47, "BracketLeft", ""},
    {0x1B, 48, "BracketRight", ""},
    {0x1C, 40, "Enter", "enter"},
    {0x1D, 224, "ControlLeft", "ctrl"},
    {0x1E, 4, "KeyA", "a"},
    {0x1F, 22, "KeyS", "s"},
    {0x20, 7, "KeyD", "d"},
    {0x21, 9, "KeyF", "f"},
    {0x22, 10, "KeyG", "g"},
    {0x23, 11, "KeyH", "h"},
    {0x24, 13, "KeyJ", "j"},
    {0x25, 14, "KeyK", "k"},
    {0x26, 15, "KeyL", "l"},
    {0x27, 51, "Semicolon", ""},
    {0x28, 52, "Quote", ""},
    {0x29, 53, "Backquote", ""},
    {0x2A, 225, "ShiftLeft", "shift"},
    {0x2B, 49, "Backslash", "backslash"},
    {0x2C, 29, "KeyZ", "z"},
    {0x2D, 27, "KeyX", "x"},
    {0x2E, 6, "KeyC", "c"},
    {0x2F, 25, "KeyV", "v"},
    {0x30, 5, "KeyB", "b"},
    {0x31, 17, "KeyN", "n"},
    {0x32, 16, "KeyM", "m"},
    {0x33, 54, "Comma", ""},
    {0x34, 55, "Period", ""},
    {0x35, 56, "Slash", ""},
    {0x36, 229, "ShiftRight", "right-shift"},
    {0x37, 85, "NumpadMultiply", "kp-star"},
    {0x38, 226, "AltLeft", "alt"},
    {0x39, 44, "Space", "space"},
    {0x3A, 57, "CapsLock", "caps-lock"},
    {0x3B, 58, "F1", "f1"},
    {0x3C, 59, "F2", "f2"},
    {0x3D, 60, "F3", "f3"},
    {0x3E, 61, "F4", "f4"},
    {0x3F, 62, "F5", "f5"},
    {0x40, 63, "F6", "f6"},
    {0x41, 64, "F7", "f7"},
    {0x42, 65, "F8", "f8"},
    {0x43, 66, "F9", "f9"},
    {0x44, 67, "F10", "f10"},
    {0x45, 83, "NumLock", "num-lock"},
    {0x46, 71, "ScrollLock", "scroll-lock"},
    {0x47, 95, "Numpad7", "kp-7"},
    {0x48, 96, "Numpad8", "kp-8"},
    {0x49, 97, "Numpad9", "kp-9"},
    {0x4A, 86, "NumpadSubtract", "kp-minus"},
    {0x4B, 92, "Numpad4", "kp-4"},
    {0x4C, 93, "Numpad5", "kp-5"},
    {0x4D, 94, "Numpad6", "kp-6"},
    {0x4E, 87, "NumpadAdd", "kp-plus"},
    {0x4F, 89, "Numpad1", "kp-1"},
    {0x50, 90, "Numpad2", "kp-2"},
    {0x51, 91, "Numpad3", "kp-3"},
    {0x52, 98, "Numpad0", "kp-0"},
    {0x53, 99, "NumpadDecimal", "kp-dot"},
    {pc::sysReqKey, 0, "", "sysreq"},
    {0x56, 100, "IntlBackslash", ""},
    {0x57, 68, "F11", "f11"},
    {0x58, 69, "F12", "f12"},
    {0xE01C, 88, "NumpadEnter", "kp-enter"},
    {0xE01D, 228, "ControlRight", "right-ctrl"},
    {0xE035, 84, "NumpadDivide", "kp-slash"},
    {pc::printScreenKey, 70, "PrintScreen", "print-screen"},
    {0xE038, 230, "AltRight", "right-alt"},
    {0xE047, 74, "Home", "home"},
    {0xE048, 82, "ArrowUp", "up"},
    {0xE049, 75, "PageUp", "page-up"},
    {0xE04B, 80, "ArrowLeft", "left"},
    {0xE04D, 79, "ArrowRight", "right"},
    {0xE04F, 77, "End", "end"},
    {0xE050, 81, "ArrowDown", "down"},
    {0xE051, 78, "PageDown", "page-down"},
    {0xE052, 73, "Insert", "insert"},
    {0xE053, 76, "Delete", "del"},
    {0xE05B, 227, "MetaLeft", ""},
    {0xE05C, 231, "MetaRight", ""},
    {0xE05D, 101, "ContextMenu", ""},
    {pc::pauseKey, 72, "Pause", "pause"},
};

}  // namespace display
