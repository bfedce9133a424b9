/*
 * Every fade works in place on the show data: a step changes fadePalette and loads it whole into
 * the DAC. The entry points differ in how they fill that buffer and in which step counter runs
 * down.
 */
#include "transitions/palette_fades.h"

#include "machine/vga.h"
#include "show/picture.h"

uint8_t fadedComponent(Fade fade, uint8_t component, uint8_t target) {
    if (fade == Fade::Out) return component != 0 ? static_cast<uint8_t>(component - 1) : component;
    // With a target of 40, a component starting at 0 arrives after 40 steps and holds there; fewer
    // steps than that leave it short.
    return component != target ? static_cast<uint8_t>(component + 1) : component;
}

namespace {

constexpr uint8_t stepsPerFade = 64;

void loadFadePalette() {
    setDacBlock(0, paletteEntries, showData().fadePalette);
}

void fadeStep(Fade fade) {
    ShowData RETRACE_SHOW& show = showData();
    // A fade-out ignores fadeTarget, so PreFade and CloseFade need not fill it.
    for (uint16_t i = 0; i < paletteBytes; ++i)
        show.fadePalette[i] = fadedComponent(fade, show.fadePalette[i], show.fadeTarget[i]);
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
    // Black has to be in the DAC before the copy, or the picture would show at once in the colours
    // still loaded.
    loadFadePalette();
    copyPicture(AfterRetrace::No);
    runFade(Fade::In);
}

void CloseFade() {
    ShowData RETRACE_SHOW& show = showData();
    readDacBlock(0, paletteEntries, show.fadePalette);
    // PreFade counts this same field down to 0, so it is set afresh; 64 steps take any component
    // of 0-63 to black.
    show.fadeOutSteps = stepsPerFade;
    runFade(Fade::Out);
}
