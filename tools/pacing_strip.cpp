// Prints what each refresh of a screen shows under the window's pacing: one line per row of
// the README's pacing picture, the retrace on screen for each refresh in turn or "black".
// scripts/pacing-picture.sh draws the lines with the rendered frames of those retraces.
//   pacing_strip START_MS COUNT HZ SYNC [bfi] ...   (SYNC: auto, exact, clock, display)
// Each row starts at the first refresh at or after START_MS of the show's clock.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/presentation_schedule.h"

namespace {

bool parseSync(const std::string& text, display::SyncRequest& sync) {
    if (text == "auto") sync = display::SyncRequest::Auto;
    else if (text == "exact") sync = display::SyncRequest::Exact;
    else if (text == "clock") sync = display::SyncRequest::Clock;
    else if (text == "display") sync = display::SyncRequest::Display;
    else return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: pacing_strip START_MS COUNT HZ SYNC [bfi] [HZ SYNC [bfi] ...]\n");
        return 2;
    }
    const int64_t startNanoseconds = std::strtoll(argv[1], nullptr, 10) * 1'000'000;
    const uint64_t count = std::strtoull(argv[2], nullptr, 10);
    for (int arg = 3; arg + 1 < argc;) {
        const uint64_t hertz = std::strtoull(argv[arg], nullptr, 10);
        display::SyncRequest sync{};
        if (hertz == 0 || !parseSync(argv[arg + 1], sync)) {
            std::fprintf(stderr, "pacing_strip: '%s %s' is no rate and pacing\n", argv[arg], argv[arg + 1]);
            return 2;
        }
        arg += 2;
        const bool blackFrames = arg < argc && std::string(argv[arg]) == "bfi";
        if (blackFrames) ++arg;
        const display::RefreshRate rate{hertz, 1};
        // Refresh 0 at the show's dot 0, as a screen that happened to start with the show.
        const display::Schedule schedule{display::choosePacing(sync, rate, blackFrames), rate, 0, 1};
        const uint64_t first = display::firstRefreshAtOrAfter(schedule, startNanoseconds);
        std::printf("%llu", static_cast<unsigned long long>(hertz));
        for (uint64_t refresh = first; refresh < first + count; ++refresh) {
            const display::Presentation shown = display::presentationAt(schedule, refresh);
            if (shown.black) std::printf(" black");
            else std::printf(" %llu", static_cast<unsigned long long>(shown.retrace));
        }
        std::printf("\n");
    }
    return 0;
}
