#include "pc/vga/dac.h"

namespace pc {

void Dac::setWriteIndex(uint8_t index) {
    writeIndex = index;
    writeComponent = 0;
}

void Dac::setReadIndex(uint8_t index) {
    readIndex = index;
    readComponent = 0;
}

void Dac::writeData(uint8_t value) {
    // Only six bits of each component exist in the DAC.
    entries[writeIndex * 3u + writeComponent] = value & 0x3F;
    if (++writeComponent == 3) {
        writeComponent = 0;
        ++writeIndex;
    }
}

uint8_t Dac::readData() {
    const uint8_t value = entries[readIndex * 3u + readComponent];
    if (++readComponent == 3) {
        readComponent = 0;
        ++readIndex;
    }
    return value;
}

}  // namespace pc
