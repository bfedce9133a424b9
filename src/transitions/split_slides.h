#pragma once
// The split-screen slides: the picture rises in from the bottom edge and sinks out there.
// The start address aims the display at video memory that holds nothing, and the CRTC
// line compare, stepped once per vertical retrace, names the scan line after which the
// display shows frameMemory from its first byte: at value v the picture starts at scan
// line v + 1, and from 399 on none of it shows.

// Loads the picture palette, hides the display, copies the picture and raises the split
// line from 400 to 0 by slideInStep per retrace. After it the rest of the show is seen
// through the split at line 0.
void OpenSlide();
// Hides the display above the split and lowers the split line by slideOutStep per retrace
// from 0 until it has passed 401.
void CloseSlide();
