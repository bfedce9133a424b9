// End screens from the files text-mode artists make: screen dumps, ANSI art, plain text.
// Each is turned into a screen or refused with an InputError.
//
// Input: a first byte choosing the form (0 dump, 1 ANSI, 2 text) and the attribute, then the file.
#include <cstddef>
#include <cstdint>

#include "authoring/end_screen.h"
#include "common/input_error.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::span<const uint8_t> file(data + 1, size - 1);
    const uint8_t attribute = static_cast<uint8_t>(data[0] * 7);
    try {
        switch (data[0] % 3) {
            case 0:
                authoring::endScreenFromBin(file, "end.bin");
                break;
            case 1:
                authoring::endScreenFromAnsi(file, attribute);
                break;
            default:
                authoring::endScreenFromText(file, "end.txt", attribute);
                break;
        }
    } catch (const InputError&) {
    }
    return 0;
}
