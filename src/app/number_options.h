#pragma once
// Whole-number options of the command line, read strictly: digits only, within the range the
// option names in its message, and never wrapped or clamped into it.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>

// The number the digits spell, if it lies from `least` to `most`.
std::optional<uint64_t> parseWholeNumber(const std::string& digits, uint64_t least, uint64_t most);
// "a whole number from 1 to 65535", "a whole number of at least 1".
std::string wholeNumberRange(uint64_t least, uint64_t most);

// A CLI11 option that takes such a number into `target`.
template <typename Number>
CLI::Option* addWholeNumberOption(CLI::App* command, const std::string& name, Number& target, uint64_t least,
                                  uint64_t most, const std::string& help) {
    return command
        ->add_option_function<std::string>(
            name,
            [&target, least, most](const std::string& text) {
                target = static_cast<Number>(*parseWholeNumber(text, least, most));
            },
            help)
        ->check(CLI::Validator(
            [least, most](std::string& text) -> std::string {
                if (parseWholeNumber(text, least, most)) return {};
                return "'" + text + "' is not " + wholeNumberRange(least, most);
            },
            "N"))
        ->option_text("N");
}
