#include "transitions/split_slides.h"

void OpenSlide() {}

void CloseSlide() {}
