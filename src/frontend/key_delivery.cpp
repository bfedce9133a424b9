#include "frontend/key_delivery.h"

namespace frontend {

void deliverKey(pc::VirtualPc& pc, uint16_t key, KeyAction action) {
    // The PC has no keyboard controller yet: the three keys the keyboard filter passes
    // go straight into the BIOS buffer as the BIOS would store them; every other key is
    // dropped, as the filter drops it.
    if (action != KeyAction::Press) return;
    switch (key) {
        case 0x01:
            pc.biosKeyboard().storeKeystroke(0x011B);
            break;
        case 0x4A:
            pc.biosKeyboard().storeKeystroke(0x4A2D);
            break;
        case 0x4E:
            pc.biosKeyboard().storeKeystroke(0x4E2B);
            break;
        default:
            break;
    }
}

}  // namespace frontend
