#include "scroller/scroller_frame.h"

#include "machine/vga.h"
#include "palette/palette_cycling.h"

void scrollerFrame() {
    waitRetrace();
    uploadCycles();
}
