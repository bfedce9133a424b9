#pragma once
// The split-screen slides: the picture rises in from the bottom edge and sinks out there.
// The start address aims the display at video memory that holds nothing, and the CRTC
// line compare, stepped once per vertical retrace, names the scan line after which the
// display shows frameMemory from its first byte: at value v the picture starts at scan
// line v + 1, and from 399 on none of it shows.

#include <stdint.h>

// The split line after one step of the opening. A rise that does not divide 400 would step
// over 0 and wrap to the top of the 16-bit range, and a rise of 0 never moves: the last
// step is cut short at 0, so every opening ends there, and a rise of 0 shows the picture
// whole at once, as one of 400 does.
uint16_t nextRisingSplitLine(uint16_t line, uint16_t step);
// The step the closing lowers the split line by. A fall of 0 never reaches the end test,
// and one above 32767 is negative in it: the line would pass it only after its 16-bit
// value wrapped, if ever. Both take the picture off the screen in one step, to 402, the
// value where a closing of step 1 or 2 ends (a blank show's step is 1).
uint16_t fallingStep(uint16_t step);

// Loads the picture palette, hides the display, copies the picture and raises the split
// line from 400 to 0 by slideInStep per retrace. After it the rest of the show is seen
// through the split at line 0.
void OpenSlide();
// Hides the display above the split and lowers the split line by slideOutStep per retrace
// from 0 until it has passed 401.
void CloseSlide();
