#include "show/picture.h"

#include "machine/vga.h"

void setPictureDac() {
    setDacBlock(0, paletteEntries, pictureDac());
}

void copyPicture(AfterRetrace afterRetrace) {
    if (afterRetrace == AfterRetrace::Yes) waitRetrace();
    copyPictureToFrame(0, screenBytes);
}
