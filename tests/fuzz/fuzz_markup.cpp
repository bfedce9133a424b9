// The scroll script's markup. Text that compiles decompiles to markup that compiles to the
// same bytes; and any bytes at all decompile to markup that compiles back to them.
//
// Input: a first byte choosing the direction (even: markup, odd: bytes), then the rest.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "authoring/script_markup.h"
#include "common/input_error.h"
#include "show/show_data.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view markup) {
    std::fprintf(stderr, "%s\nmarkup: %.*s\n", what, static_cast<int>(markup.size()), markup.data());
    std::abort();
}

// Where the first Restart read as a code is, or the end: the three bytes after CyclePush
// and PaletteCopy are numbers, whatever their values.
size_t firstRestartCode(const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == Restart) return i;
        if (bytes[i] == CyclePush || bytes[i] == PaletteCopy) i += 3;
    }
    return bytes.size();
}

// What the markup of `bytes` compiles to must be the bytes, but for the zeros that trail
// after their first Restart (the show keeps zeros there anyway), and with the Restart the
// compiler adds at the end when there is none.
void checkRoundTrip(const std::vector<uint8_t>& bytes, unsigned speed) {
    std::vector<uint8_t> expected = bytes;
    const auto restart = expected.begin() + static_cast<std::ptrdiff_t>(firstRestartCode(expected));
    if (restart == expected.end()) {
        expected.push_back(Restart);
    } else {
        const auto lastNonZero = std::find_if(expected.rbegin(), expected.rend(), [](uint8_t b) { return b != 0; });
        expected.erase(std::max(restart + 1, lastNonZero.base()), expected.end());
    }
    const std::string markup = authoring::decompileScript(bytes, speed);
    authoring::CompiledScript again;
    try {
        again = authoring::compileScript(markup, "script.txt", speed);
    } catch (const InputError& error) {
        fail(error.what(), markup);
    }
    if (again.bytes != expected) fail("the markup does not compile back to its bytes", markup);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const unsigned speed = data[0] >> 1;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        authoring::CompiledScript compiled;
        try {
            compiled = authoring::compileScript(rest, "script.txt", speed);
        } catch (const InputError&) {
            return 0;
        }
        if (compiled.positions.size() != compiled.bytes.size()) fail("a byte without its position", rest);
        checkRoundTrip(compiled.bytes, speed);
    } else {
        std::vector<uint8_t> bytes(rest.begin(), rest.end());
        // The show holds at most scriptBytes.
        bytes.resize(std::min<size_t>(bytes.size(), scriptBytes));
        checkRoundTrip(bytes, speed);
    }
    return 0;
}
