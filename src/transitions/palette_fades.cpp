#include "transitions/palette_fades.h"

#include "machine/vga.h"
#include "show/picture.h"

namespace {

constexpr uint8_t stepsPerFade = 64;

void loadFadePalette() {
    setDacBlock(0, paletteEntries, showData().fadePalette);
}

// Every component that is not yet 0 goes down by one.
void fadeOutStep() {
    ShowData RETRACE_FAR& show = showData();
    for (uint16_t i = 0; i < paletteBytes; ++i)
        if (show.fadePalette[i] != 0) --show.fadePalette[i];
    loadFadePalette();
}

// Every component that differs from its target goes up by one. From black it never
// passes a target of 0-63.
void fadeInStep() {
    ShowData RETRACE_FAR& show = showData();
    for (uint16_t i = 0; i < paletteBytes; ++i)
        if (show.fadePalette[i] != show.fadeTarget[i]) ++show.fadePalette[i];
    loadFadePalette();
}

// The counters are 8-bit and a fade ends when its counter reaches 0 after a step, so a
// counter that starts at 0 (not a valid show) runs 256 steps; every fade ends.
void runFadeOut() {
    ShowData RETRACE_FAR& show = showData();
    do {
        fadeOutStep();
        --show.fadeOutSteps;
    } while (show.fadeOutSteps != 0);
}

void runFadeIn() {
    ShowData RETRACE_FAR& show = showData();
    do {
        fadeInStep();
        --show.fadeInSteps;
    } while (show.fadeInSteps != 0);
}

}  // namespace

void PreFade() {
    readDacBlock(0, paletteEntries, showData().fadePalette);
    runFadeOut();
}

void OpenFade() {
    ShowData RETRACE_FAR& show = showData();
    const uint8_t RETRACE_FAR* pictureDac = pictureBlock().pictureDac;
    for (uint16_t i = 0; i < paletteBytes; ++i) {
        show.fadePalette[i] = 0;
        show.fadeTarget[i] = pictureDac[i];
    }
    loadFadePalette();
    copyPicture(AfterRetrace::No);
    runFadeIn();
}

void CloseFade() {
    ShowData RETRACE_FAR& show = showData();
    readDacBlock(0, paletteEntries, show.fadePalette);
    show.fadeOutSteps = stepsPerFade;
    runFadeOut();
}
