#pragma once
// A fault in something a user gave us: a file, a name, a value. The message names the
// file first, in the form "file: fault", so that it can be shown as it stands.
#include <filesystem>
#include <stdexcept>
#include <string>

class InputError : public std::runtime_error {
public:
    explicit InputError(const std::string& message) : std::runtime_error(message) {}
    InputError(const std::filesystem::path& file, const std::string& fault)
        : std::runtime_error(file.string() + ": " + fault) {}
};
