#include "app/number_options.h"

#include <charconv>
#include <limits>

std::optional<uint64_t> parseWholeNumber(const std::string& digits, uint64_t least, uint64_t most) {
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    uint64_t value = 0;
    const auto [end, fault] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (fault != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    if (value < least || value > most) return std::nullopt;
    return value;
}

std::string wholeNumberRange(uint64_t least, uint64_t most) {
    if (most == std::numeric_limits<uint64_t>::max())
        return "a whole number of at least " + std::to_string(least) + " (up to " + std::to_string(most) + ")";
    return "a whole number from " + std::to_string(least) + " to " + std::to_string(most);
}
