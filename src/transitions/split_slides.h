#pragma once
// The split-screen slides: the picture rises in from the bottom edge and sinks out there.

void OpenSlide();
void CloseSlide();
