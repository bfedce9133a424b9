/*
 * Checks the machine for what the browser tests need, one requirement after another, and words the
 * first one missing as the reason to skip.
 */
#include "web_page_fixture.h"

#include <unistd.h>

#include <cstdlib>

#include "web/show_page.h"

namespace fixture {

std::string chromiumPath() {
    const char* chosen = std::getenv("RETRACE_CHROMIUM");
    // A variable set to nothing still counts as set; only an unset one gives the default path.
    return chosen ? chosen : "/usr/bin/chromium";
}

std::string browserTestSkipReason() {
    if (!web::hasShowPagePlayer())
        return "retrace was built without emscripten, so it carries no web page player: install emscripten "
               "(scripts/packages.txt) and build again to test the show page";
    if (access(chromiumPath().c_str(), X_OK) != 0)
        return "no Chromium at " + chromiumPath() +
               ": install chromium (scripts/packages.txt) to test the show page in a browser";
    if (std::system("node --version >/dev/null 2>&1") != 0) return "no node to drive Chromium with";
    return {};
}

}  // namespace fixture
