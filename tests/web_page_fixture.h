#pragma once
// What the show page's browser tests need from the machine: emscripten's player built into
// retrace, a Chromium and node to drive it with.
#include <string>

namespace fixture {

// The Chromium the tests drive: RETRACE_CHROMIUM, or the Debian package's.
std::string chromiumPath();

// Why the page cannot be tested in a browser here, or empty when it can.
std::string browserTestSkipReason();

}  // namespace fixture
