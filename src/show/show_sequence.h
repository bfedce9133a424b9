#pragma once
// The whole run of a show, from the pre-show effect to the exit through DOS.

// The program's entry point; it ends the process through DOS and never returns.
[[noreturn]] void runShow();

// Each runs the effect its ShowData code selects in the tables of effect_table.h.
void runPreEffect();
void runOpenEffect();
void runCloseEffect();
