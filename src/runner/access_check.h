#pragma once
// What a real-mode program may not do on a PC that runs it in real mode or in a
// virtual-8086 task: reach past the 64 KB of a segment (a 386 faults on an offset above
// 0xFFFF, or on an access whose last byte lies beyond it), or run an instruction of
// protected mode (a memory manager's monitor refuses those). The emulator models neither,
// so this check decodes each instruction the program executes and tests it before it runs.
#include <unicorn/unicorn.h>

#include <cstdint>
#include <memory>
#include <string>

namespace runner {

class AccessCheck {
public:
    AccessCheck(uc_engine* uc, const uint8_t* memory);
    ~AccessCheck();
    AccessCheck(const AccessCheck&) = delete;
    AccessCheck& operator=(const AccessCheck&) = delete;

    // The fault of the instruction at this linear address with the registers as they are
    // now, or an empty string.
    std::string check(uint32_t linear);

private:
    struct Decoder;
    std::unique_ptr<Decoder> decoder_;
};

}  // namespace runner
