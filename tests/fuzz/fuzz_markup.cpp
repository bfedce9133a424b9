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

// What the markup of `bytes` compiles to must be the bytes up to their first Restart,
// with the Restart the compiler adds at the end when there is none.
void checkRoundTrip(const std::vector<uint8_t>& bytes, unsigned speed) {
    const std::string markup = authoring::decompileScript(bytes);
    authoring::CompiledScript again;
    try {
        again = authoring::compileScript(markup, "script.txt", speed);
    } catch (const InputError& error) {
        fail(error.what(), markup);
    }
    if (!std::equal(again.bytes.begin(), again.bytes.end(), bytes.begin(), bytes.end()) &&
        !(again.bytes.size() == bytes.size() + 1 && again.bytes.back() == Restart &&
          std::equal(bytes.begin(), bytes.end(), again.bytes.begin())))
        fail("the markup does not compile back to its bytes", markup);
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
        // The show holds at most scriptBytes; past its first Restart only zeros are kept.
        bytes.resize(std::min<size_t>(bytes.size(), scriptBytes));
        if (const auto restart = std::find(bytes.begin(), bytes.end(), Restart); restart != bytes.end())
            bytes.erase(restart + 1, bytes.end());
        checkRoundTrip(bytes, speed);
    }
    return 0;
}
