#include "show/show_sequence.h"

#include "machine/keyboard_filter.h"
#include "machine/vga.h"
#include "music/music_driver.h"
#include "palette/palette_cycling.h"
#include "scroller/scroller_frame.h"
#include "show/effect_table.h"
#include "show/picture.h"

void PreNone() {}

void CloseNone() {}

void OpenCut() {
    setPictureDac();
    copyPicture(AfterRetrace::No);
}

void runPreEffect() {
    runEffectOf<preEffects>(showData().preEffect);
}

void runOpenEffect() {
    runEffectOf<openEffects>(showData().openEffect);
}

void runCloseEffect() {
    runEffectOf<closeEffects>(showData().closeEffect);
}

namespace {

void copyEndScreen() {
    const ShowData RETRACE_SHOW& show = showData();
    uint8_t RETRACE_FAR* cells = textMemory();
    // Byte by byte, so that an odd length is copied exactly. The text screen has 4000
    // bytes; a longer length would run past it, so the copy stops there.
    const uint16_t length = show.endScreenLength < endScreenBytes ? show.endScreenLength : endScreenBytes;
    for (uint16_t i = 0; i < length; ++i) cells[i] = show.endScreen[i];
}

}  // namespace

void runShow() {
    prepareMusic();
    runPreEffect();
    setVideoMode(graphicsMode);
    hookKeyboard();
    ShowData RETRACE_SHOW& show = showData();
    const uint8_t RETRACE_SHOW* picture = pictureDac();
    for (uint16_t i = 0; i < paletteBytes; ++i) show.cyclePalette[i] = picture[i];
    runOpenEffect();
    show.feedCount = static_cast<uint8_t>(show.glyphWidth);
    const Band band = prepareScroller();
    prepareCycles();
    startMusic();
    do {
        scrollerFrame(band);
        tickCycles();
    } while (!biosKeystrokeWaiting());
    biosTakeKeystroke();
    // The key that ends the show ends its music.
    stopMusic();
    unhookKeyboard();
    runCloseEffect();
    setVideoMode(textMode);
    copyEndScreen();
    dosWriteString(show.exitMessage);
    dosExit(0);
}
