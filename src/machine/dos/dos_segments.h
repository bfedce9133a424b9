#pragma once
// The real-mode segments the DOS player reaches its memory through, set at start-up from
// where DOS loaded the image. They live in the player's own segment, so that assembly can
// reach them through CS whatever DS holds at the time.
#include <stdint.h>

extern "C" {
// The player's own segment: CS = DS = ES = SS while core code runs.
extern uint16_t retracePlayerSegment;
// The ShowData paragraph, which FS holds for the whole run.
extern uint16_t retraceShowDataSegment;
// The paragraphs that FontSheet and PictureBlock begin in.
extern uint16_t retraceFontSheetSegment;
extern uint16_t retracePictureBlockSegment;
}
