#include "app/key_names.h"

#include <cctype>
#include <cstdio>
#include <map>

#include "common/input_error.h"

namespace {

const std::map<std::string, uint16_t>& namedKeys() {
    static const std::map<std::string, uint16_t> keys{
        {"esc", 0x011B},       {"enter", 0x1C0D},   {"space", 0x3920},
        {"tab", 0x0F09},       {"backspace", 0x0E08}, {"kp-minus", 0x4A2D},
        {"kp-plus", 0x4E2B},
    };
    return keys;
}

// Scan codes of the letter keys, a to z, in set 1.
constexpr uint8_t letterScanCodes[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                         0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                         0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

}  // namespace

KeyPress parseKeyPress(const std::string& text, const std::string& what) {
    const size_t at = text.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 == text.size())
        throw InputError(what, "'" + text + "' is not KEY@RETRACE");
    KeyPress press;
    const std::string number = text.substr(at + 1);
    for (char c : number)
        if (!std::isdigit(static_cast<unsigned char>(c))) throw InputError(what, "'" + number + "' is not a retrace number");
    press.retrace = std::stoull(number);
    std::string name = text.substr(0, at);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (const auto key = namedKeys().find(name); key != namedKeys().end()) {
        press.keystrokes.push_back(key->second);
    } else if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
        press.keystrokes.push_back(static_cast<uint16_t>(letterScanCodes[name[0] - 'a'] << 8 | name[0]));
    } else {
        throw InputError(what, "unknown key '" + name + "'");
    }
    return press;
}

std::string describeKeystroke(uint16_t keystroke) {
    for (const auto& [name, value] : namedKeys())
        if (value == keystroke) return name;
    char text[16];
    std::snprintf(text, sizeof text, "%04X", keystroke);
    return text;
}
