#pragma once
// The known name a mistyped one most likely meant, for messages that say how to put a
// fault right: "--frame" for "--frames", "[effect]" for "[effects]".
#include <optional>
#include <string>
#include <vector>

// The name of `known` closest to `typed` by edits (a letter added, left out, changed or two
// swapped), ignoring case; nothing when none is close enough to be a likely slip.
std::optional<std::string> nearestName(const std::string& typed, const std::vector<std::string>& known);

// "; did you mean NAME?" for the nearest name, or nothing.
std::string didYouMean(const std::string& typed, const std::vector<std::string>& known);

// "a, b or c".
std::string namesInWords(const std::vector<std::string>& names, const char* last = " or ");
