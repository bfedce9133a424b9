#pragma once
// The palette fades: before the show, as its opening and as its closing. A fade moves
// every colour component by one unit per step, whatever its distance from its goal, and
// loads all 256 DAC entries through the BIOS after each step. It makes no retrace wait:
// its pace is that of the BIOS's DAC block services.

#include <stdint.h>

enum class Fade : uint8_t { Out, In };

// A component after one step: a fade-out takes it down by one unless it is 0; a fade-in
// takes it up by one unless it has reached its target, so from black it never passes a
// target of 0-63.
uint8_t fadedComponent(Fade fade, uint8_t component, uint8_t target);

// Fades the colours on screen, in whatever mode the show was started in, to black.
void PreFade();
// Puts the picture on screen behind a black palette and fades its colours in.
void OpenFade();
// Fades the colours on screen, cycled and copied ones as the DAC holds them, to black.
void CloseFade();
