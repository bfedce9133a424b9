#pragma once
// Programs the front-end tests start: the player, a display server, a terminal multiplexer.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace child_process {

bool onPath(const std::string& program);

struct Spawn {
    std::vector<std::string> arguments;
    // Set, or with no value removed.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    std::filesystem::path output = "/dev/null";
    std::filesystem::path errors = "/dev/null";
    // A descriptor the child keeps open (all others above the standard three it inherits too).
    int keepOpen = -1;
};

// Starts the program with standard input from /dev/null.
pid_t spawn(const Spawn& what);
// The exit status (128 + the signal for a signal), or nothing if the process is still
// running after the timeout.
std::optional<int> waitFor(pid_t pid, std::chrono::milliseconds timeout);
// Kills the process if it still runs, and reaps it.
void finish(pid_t pid);
struct Ran {
    // Nothing when it was still running at the timeout (and was killed).
    std::optional<int> code;
    std::string output;
    std::string errors;
};
// Runs the program to its end, killed after the timeout.
Ran runToEnd(Spawn what, std::chrono::milliseconds timeout);
// What the program printed on standard output.
std::string runForOutput(Spawn what, std::chrono::milliseconds timeout);

std::string readFile(const std::filesystem::path& file);

}  // namespace child_process
