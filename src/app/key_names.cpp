#include "app/key_names.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <vector>

#include "common/input_error.h"
#include "common/nearest_name.h"
#include "display/set_one_keys.h"
#include "pc/bios_keystroke_table.h"
#include "pc/timing.h"

namespace {

const std::map<std::string, uint16_t>& namedKeys() {
    static const std::map<std::string, uint16_t> keys = [] {
        std::map<std::string, uint16_t> named;
        for (const display::SetOneKey& key : display::setOneKeys)
            if (!key.pressName.empty()) named.emplace(key.pressName, key.code);
        return named;
    }();
    return keys;
}

// "; did you mean esc? The keys are a-z, 0-9, f1-f12, kp-0-kp-9, alt, ...".
std::string keyAdvice(const std::string& typed) {
    std::vector<std::string> names, others;
    for (const auto& [name, key] : namedKeys()) {
        names.push_back(name);
        const bool numbered = name.size() == 1 ||
                              (name[0] == 'f' && std::isdigit(static_cast<unsigned char>(name[1]))) ||
                              (name.starts_with("kp-") && std::isdigit(static_cast<unsigned char>(name[3])));
        if (!numbered) others.push_back(name);
    }
    std::string all = "a-z, 0-9, f1-f12, kp-0-kp-9";
    for (const std::string& name : others) all += ", " + name;
    return didYouMean(typed, names) + " The keys are " + all + "; raw:HEX,HEX gives scan codes";
}

// The name of the key whose make code a keystroke's high byte gives; the gray keys'
// keystrokes carry 0xE0 as their character.
std::string nameOfScanCode(uint8_t scan, bool gray) {
    const uint16_t wanted = gray ? static_cast<uint16_t>(0xE000 | scan) : scan;
    for (const auto& [name, key] : namedKeys())
        if (key == wanted) return name;
    return "";
}

std::string lowered(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

uint64_t parseNumber(const std::string& digits, const std::string& what, const std::string& meaning) {
    if (digits.empty() || digits.size() > 12) throw InputError(what, "'" + digits + "' is not " + meaning);
    for (char c : digits)
        if (!std::isdigit(static_cast<unsigned char>(c))) throw InputError(what, "'" + digits + "' is not " + meaning);
    return std::stoull(digits);
}

std::vector<uint8_t> parseRawBytes(const std::string& list, const std::string& what) {
    std::vector<uint8_t> bytes;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string hex = list.substr(start, comma - start);
        if (hex.empty() || hex.size() > 2 || hex.find_first_not_of("0123456789abcdef") != std::string::npos)
            throw InputError(what, "'" + hex + "' is not a scan-code byte in hex (raw:1d,38,53)");
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex, nullptr, 16)));
        start = comma + 1;
    }
    return bytes;
}

// "700ms", "2s": how many whole retraces it takes at least.
uint64_t retracesFor(const std::string& duration, const std::string& what) {
    const bool millis = duration.ends_with("ms");
    const std::string digits = duration.substr(0, duration.size() - (millis ? 2 : 1));
    if (!duration.ends_with("s") || digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        throw InputError(what, "'" + duration + "' is not a duration like 700ms or 2s");
    const uint64_t count = std::stoull(digits);
    const uint64_t microseconds = count * (millis ? 1000 : 1'000'000);
    const uint64_t dots = pc::dotsFromMicroseconds(microseconds);
    return (dots + pc::dotsPerFrame - 1) / pc::dotsPerFrame;
}

void press(pc::KeyboardController& keyboard, const KeyPress& keyPress) {
    if (!keyPress.bytes.empty()) {
        keyboard.sendBytes(keyPress.bytes);
        return;
    }
    for (uint16_t key : keyPress.keys) keyboard.keyDown(key);
}

void release(pc::KeyboardController& keyboard, const KeyPress& keyPress) {
    for (auto key = keyPress.keys.rbegin(); key != keyPress.keys.rend(); ++key) keyboard.keyUp(*key);
}

}  // namespace

KeyPress parseKeyPress(const std::string& text, const std::string& what) {
    const size_t at = text.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 == text.size())
        throw InputError(what, "'" + text + "' is not KEY@RETRACE");
    KeyPress keyPress;
    std::string when = text.substr(at + 1);
    if (const size_t colon = when.find(':'); colon != std::string::npos) {
        keyPress.holdRetraces = retracesFor(lowered(when.substr(colon + 1)), what);
        when.resize(colon);
    } else if (const size_t plus = when.find('+'); plus != std::string::npos) {
        keyPress.holdRetraces = parseNumber(when.substr(plus + 1), what, "a number of retraces");
        when.resize(plus);
    }
    keyPress.retrace = parseNumber(when, what, "a retrace number");

    const std::string keys = lowered(text.substr(0, at));
    if (keys.starts_with("raw:")) {
        if (keyPress.holdRetraces) throw InputError(what, "'" + text + "': raw bytes are sent, not held");
        keyPress.bytes = parseRawBytes(keys.substr(4), what);
        return keyPress;
    }
    size_t start = 0;
    while (start <= keys.size()) {
        // "+" alone names no key, so "ctrl++" is no way to write kp-plus.
        const size_t plus = std::min(keys.find('+', start), keys.size());
        const std::string name = keys.substr(start, plus - start);
        const auto key = namedKeys().find(name);
        if (key == namedKeys().end()) throw InputError(what, "unknown key '" + name + "'" + keyAdvice(name));
        keyPress.keys.push_back(key->second);
        start = plus + 1;
    }
    return keyPress;
}

std::string describeKeystroke(uint16_t keystroke) {
    static const std::map<uint16_t, std::string> exact{
        {0x0000, "ctrl+break"}, {0x011B, "esc"},     {0x0E08, "backspace"}, {0x0F09, "tab"},     {0x1C0D, "enter"},
        {0x3920, "space"},      {0x372A, "kp-star"}, {0x4A2D, "kp-minus"},  {0x4E2B, "kp-plus"}, {0xE00D, "kp-enter"},
        {0xE02F, "kp-slash"},   {0x8500, "f11"},     {0x8600, "f12"},
    };
    if (const auto name = exact.find(keystroke); name != exact.end()) return name->second;
    const uint8_t scan = static_cast<uint8_t>(keystroke >> 8);
    const uint8_t character = static_cast<uint8_t>(keystroke);
    const std::string scanName = nameOfScanCode(scan, character == 0xE0);
    const bool letterKey = scanName.size() == 1 && scanName[0] >= 'a' && scanName[0] <= 'z';
    // The typing keys give their character: "a", "A", "!", "{".
    if (character > 0x20 && character < 0x7F &&
        (keystroke == pc::translateKeystroke(scan, false, 0) ||
         keystroke == pc::translateKeystroke(scan, false, pc::leftShiftDown)))
        return std::string(1, static_cast<char>(character));
    if (letterKey && character == scanName[0] - 'a' + 1) return "ctrl+" + scanName;
    if (letterKey && character == 0) return "alt+" + scanName;
    if (character == 0 && ((scan >= 0x3B && scan <= 0x44) || (scan >= 0x54 && scan <= 0x71))) {
        static const char* const shifts[] = {"", "shift+", "ctrl+", "alt+"};
        const int index = scan < 0x54 ? scan - 0x3B : scan - 0x54 + 10;
        return shifts[index / 10] + ("f" + std::to_string(index % 10 + 1));
    }
    if ((character == 0 || character == 0xE0) && !scanName.empty()) return scanName;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", keystroke);
    return hex;
}

void KeyScript::typeAhead(pc::VirtualPc& pc) {
    atRetrace(pc, 0);
}

// Each press is handled before the next, as a typist's would be: the keyboard holds back no
// more than 16 bytes.
void KeyScript::atRetrace(pc::VirtualPc& pc, uint64_t retrace) {
    for (const KeyPress& keyPress : presses_) {
        if (keyPress.retrace == retrace) {
            press(pc.keyboard(), keyPress);
            if (keyPress.holdRetraces == 0) release(pc.keyboard(), keyPress);
            pc.serviceInterrupts();
        }
        if (keyPress.holdRetraces && keyPress.retrace + keyPress.holdRetraces == retrace) {
            release(pc.keyboard(), keyPress);
            pc.serviceInterrupts();
        }
    }
}
