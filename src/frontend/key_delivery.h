#pragma once
// The one place where the host's keys enter the PC.
#include <cstdint>

#include "pc/virtual_pc.h"

namespace frontend {

enum class KeyAction { Press, Release };

// key: a set-1 make code, 0xE0 in the high byte for extended keys (display/set_one_keys.h).
void deliverKey(pc::VirtualPc& pc, uint16_t key, KeyAction action);

}  // namespace frontend
