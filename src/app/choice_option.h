#pragma once
// An option that takes one of a few names, refused in words that list the names.
#include <CLI/CLI.hpp>
#include <string>
#include <utility>
#include <vector>

#include "common/nearest_name.h"

// Turns a name (any case) into its choice's value for CLI11; any other value is refused
// with "'ascii' is no choice: choose halfblocks, sixel or kitty".
template <typename Choice>
CLI::Validator choiceOf(const std::vector<std::pair<std::string, Choice>>& choices) {
    std::vector<std::string> names;
    for (const auto& [name, value] : choices) names.push_back(name);
    return CLI::Validator(
        [choices, names](std::string& value) -> std::string {
            for (const auto& [name, choice] : choices)
                if (CLI::detail::to_lower(value) == name) {
                    value = std::to_string(static_cast<long long>(choice));
                    return {};
                }
            return "'" + value + "' is no choice: choose " + namesInWords(names);
        },
        "CHOICE");
}

template <typename Choice>
std::string choiceNames(const std::vector<std::pair<std::string, Choice>>& choices) {
    std::string names;
    for (const auto& [name, value] : choices) names += (names.empty() ? "" : "|") + name;
    return names;
}
