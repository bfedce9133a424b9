#include "transitions/palette_fades.h"

#include "machine/vga.h"
#include "show/picture.h"

namespace {

constexpr uint8_t stepsPerFade = 64;

void loadFadePalette() {
    setDacBlock(0, paletteEntries, showData().fadePalette);
}

enum class Fade { Out, In };

// A fade-out step takes every component that is not yet 0 down by one; a fade-in step
// takes every component that differs from its target up by one, which from black never
// passes a target of 0-63.
void fadeStep(Fade fade) {
    ShowData RETRACE_SHOW& show = showData();
    for (uint16_t i = 0; i < paletteBytes; ++i) {
        uint8_t RETRACE_SHOW& component = show.fadePalette[i];
        if (fade == Fade::Out) {
            if (component != 0) --component;
        } else if (component != show.fadeTarget[i]) {
            ++component;
        }
    }
    loadFadePalette();
}

// A fade steps until its counter, lowered after each step, reaches 0. The counters are
// 8-bit, so one that starts at 0 (not a valid show) runs 256 steps; every fade ends.
void runFade(Fade fade) {
    ShowData RETRACE_SHOW& show = showData();
    uint8_t RETRACE_SHOW& stepsLeft = fade == Fade::Out ? show.fadeOutSteps : show.fadeInSteps;
    do {
        fadeStep(fade);
        --stepsLeft;
    } while (stepsLeft != 0);
}

}  // namespace

void PreFade() {
    readDacBlock(0, paletteEntries, showData().fadePalette);
    runFade(Fade::Out);
}

void OpenFade() {
    ShowData RETRACE_SHOW& show = showData();
    const uint8_t RETRACE_SHOW* picture = pictureDac();
    for (uint16_t i = 0; i < paletteBytes; ++i) {
        show.fadePalette[i] = 0;
        show.fadeTarget[i] = picture[i];
    }
    loadFadePalette();
    copyPicture(AfterRetrace::No);
    runFade(Fade::In);
}

void CloseFade() {
    ShowData RETRACE_SHOW& show = showData();
    readDacBlock(0, paletteEntries, show.fadePalette);
    show.fadeOutSteps = stepsPerFade;
    runFade(Fade::Out);
}
