#include "common/nearest_name.h"

#include <algorithm>
#include <cctype>

namespace {

// In lower case, without the dashes an option begins with: they match in every option and
// would make any two options look alike.
std::string lower(const std::string& text) {
    std::string out = text.substr(std::min(text.find_first_not_of('-'), text.size()));
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Optimal string alignment distance: insertions, deletions, substitutions and swaps of two
// neighbouring letters each count one.
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::optional<std::string> nearestName(const std::string& typed, const std::vector<std::string>& known) {
    const std::string wanted = lower(typed);
    std::optional<std::string> best;
    size_t bestDistance = 0;
    for (const std::string& name : known) {
        const std::string candidate = lower(name);
        size_t distance = editDistance(wanted, candidate);
        // A name cut short or run on ("--fram", "colour" for "colours") is as likely a slip.
        const std::string& shorter = wanted.size() < candidate.size() ? wanted : candidate;
        const std::string& longer = wanted.size() < candidate.size() ? candidate : wanted;
        if (shorter.size() >= 3 && longer.compare(0, shorter.size(), shorter) == 0)
            distance = std::min<size_t>(distance, 1);
        if (!best || distance < bestDistance) {
            best = name;
            bestDistance = distance;
        }
    }
    // Up to about a third of the letters wrong, and at least one of the letters right.
    const size_t allowed = std::max<size_t>(1, (wanted.size() + 1) / 3);
    if (!best || bestDistance > allowed || bestDistance >= wanted.size()) return std::nullopt;
    return best;
}

std::string didYouMean(const std::string& typed, const std::vector<std::string>& known) {
    const std::optional<std::string> name = nearestName(typed, known);
    return name ? "; did you mean " + *name + "?" : "";
}

std::string namesInWords(const std::vector<std::string>& names, const char* last) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : i + 1 == names.size() ? last : ", ") + names[i];
    return text;
}
