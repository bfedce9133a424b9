#pragma once
// The display layer's rules for a consumer written in another language: the page's script
// takes them from here at build time (src/web/page/make_display_rules.cpp), so that the
// page keys, lays out and paces the show by the same tables as the window and the terminal.
#include <string>

namespace display {

// One JSON object:
//   setOneCodes     KeyboardEvent.code to set-1 make code, for every key the page can name
//   integerFrames   [lines, room width] for 200, 400, ... lines at 4:3: the frames
//                   IntegerLines takes, each where the room is that wide and that tall
//   monitorRatio    [4, 3]
//   scanLines       the scan-out's 400 lines, which the CRT look draws as beams
//   stallLimitMs    the stall rule's limit (stall_rule.h)
//   dotsPerMillisecond  the PC's clock
std::string displayRulesJson();

}  // namespace display
