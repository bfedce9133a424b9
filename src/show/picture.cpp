#include "show/picture.h"

#include "machine/vga.h"

void setPictureDac() {
    setDacBlock(0, paletteEntries, pictureBlock().pictureDac);
}

void copyPicture(AfterRetrace afterRetrace) {
    if (afterRetrace == AfterRetrace::Yes) waitRetrace();
    const uint8_t RETRACE_FAR* source = pictureBlock().picturePixels;
    uint8_t RETRACE_FAR* screen = frameMemory();
    for (uint16_t i = 0; i < screenBytes; ++i) screen[i] = source[i];
}
