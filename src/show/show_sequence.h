#pragma once
// The whole run of a show, from the pre-show effect to the exit through DOS.

// The program's entry point; it ends the process through DOS and never returns.
[[noreturn]] void runShow();

void runPreEffect();
void runOpenEffect();
void runCloseEffect();

void PreNone();
void OpenCut();
void CloseNone();
