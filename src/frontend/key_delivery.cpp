#include "frontend/key_delivery.h"

namespace frontend {

// Keys go to the PC's keyboard as a real keyboard sends them; the keyboard filter and the
// BIOS decide what becomes of them, typematic repeats included.
void deliverKey(pc::VirtualPc& pc, uint16_t key, KeyAction action) {
    if (action == KeyAction::Press) {
        pc.keyboard().keyDown(key);
    } else {
        pc.keyboard().keyUp(key);
    }
}

}  // namespace frontend
