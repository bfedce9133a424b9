#pragma once
// The retrace command run as a user runs it, for the tests of its subcommands.
#include <string>

struct Result {
    int exitCode;
    std::string output;  // standard output and standard error together
};

Result runRetrace(const std::string& arguments);
