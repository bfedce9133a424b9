#pragma once
// One frame of the scroller, and the show's clock: its retrace wait paces the frame loop.

void scrollerFrame();
