// --press as anyone might type it. A press that parses is pressed on a virtual PC at its
// retrace and let go when its hold ends; the hold never ends before the press.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/key_names.h"
#include "common/input_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 2) describeKeystroke(static_cast<uint16_t>(data[0] | data[1] << 8));
    const std::string text(reinterpret_cast<const char*>(data), size);
    KeyPress press;
    try {
        press = parseKeyPress(text, "--press");
    } catch (const InputError&) {
        return 0;
    }
    if (press.keys.empty() == press.bytes.empty() || press.retrace + press.holdRetraces < press.retrace) {
        std::fprintf(stderr, "'%s' parsed to %zu keys, %zu bytes, held %llu\n", text.c_str(), press.keys.size(),
                     press.bytes.size(), static_cast<unsigned long long>(press.holdRetraces));
        std::abort();
    }
    const uint64_t retrace = press.retrace, release = press.retrace + press.holdRetraces;
    pc::VirtualPc pc;
    KeyScript keys({press});
    keys.atRetrace(pc, retrace);
    if (release != retrace) keys.atRetrace(pc, release);
    for (uint16_t keystroke : pc.biosKeyboard().bufferedKeystrokes()) describeKeystroke(keystroke);
    return 0;
}
