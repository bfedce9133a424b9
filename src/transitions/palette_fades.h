#pragma once
// The palette fades: before the show, as its opening and as its closing.

void PreFade();
void OpenFade();
void CloseFade();
