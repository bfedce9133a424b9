#include "authoring/colour_table.h"

#include <cctype>

#include "authoring/dac_palette.h"

namespace authoring {

std::optional<Rgb8> parseColour(const std::string& text) {
    if (text.size() != 7 || text[0] != '#') return std::nullopt;
    unsigned value = 0;
    for (size_t i = 1; i < 7; ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return Rgb8{uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

namespace {}  // namespace

std::optional<std::pair<unsigned, unsigned>> parseEntryRange(const std::string& key) {
    auto number = [](const std::string& text) -> std::optional<unsigned> {
        if (text.empty() || text.size() > 3) return std::nullopt;
        unsigned value = 0;
        for (char c : text) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        return value;
    };
    const size_t dash = key.find('-');
    const auto first = number(key.substr(0, dash));
    const auto last = dash == std::string::npos ? first : number(key.substr(dash + 1));
    if (!first || !last || *first > *last || *last >= paletteEntries) return std::nullopt;
    return std::pair{*first, *last};
}

namespace {

Rgb8 between(Rgb8 from, Rgb8 to, unsigned step, unsigned steps) {
    auto one = [&](uint8_t a, uint8_t b) {
        return static_cast<uint8_t>(steps == 0 ? a
                                               : (a * int(steps - step) + b * int(step) + int(steps) / 2) / int(steps));
    };
    return {one(from.red, to.red), one(from.green, to.green), one(from.blue, to.blue)};
}

}  // namespace

GivenColours readColours(const toml::node* colours, const TomlContext& context, PalettePlan& plan) {
    GivenColours out;
    if (!colours) return out;
    const toml::table* table = colours->as_table();
    if (!table)
        context.fail(*colours,
                     "colours: give a table of entries and their colours, e.g. colours = { 10 = \"#1a4c8a\", "
                     "\"11-17\" = \"#000000..#ffffff\" }");
    const std::string format = "write \"#RRGGBB\", a list of them, or a gradient \"#RRGGBB..#RRGGBB\"";
    for (auto&& [key, value] : *table) {
        const std::string name(key.str());
        const auto range = parseEntryRange(name);
        const std::string what = "colours." + name;
        if (!range) context.fail(value, what + ": the key is an entry 0-255 (\"10\") or a range of them (\"11-17\")");
        const auto [first, last] = *range;
        const unsigned count = last - first + 1;
        auto colourOf = [&](const toml::node& node, const std::string& text) {
            const std::optional<Rgb8> colour = parseColour(text);
            if (!colour) context.fail(node, what + ": \"" + text + "\" is no colour; " + format);
            return *colour;
        };
        if (const toml::array* list = value.as_array()) {
            if (list->size() != count)
                context.fail(value, what + ": " + std::to_string(list->size()) + " colours for " +
                                        std::to_string(count) + " entries; give one for each");
            for (unsigned i = 0; i < count; ++i) {
                const toml::node& item = *list->get(i);
                if (!item.is_string()) context.fail(item, what + ": " + format);
                out.colour[first + i] = colourOf(item, item.as_string()->get());
            }
        } else if (value.is_string()) {
            const std::string text = value.as_string()->get();
            const size_t dots = text.find("..");
            if (dots == std::string::npos) {
                const Rgb8 colour = colourOf(value, text);
                for (unsigned i = first; i <= last; ++i) out.colour[i] = colour;
            } else {
                const Rgb8 from = colourOf(value, text.substr(0, dots)), to = colourOf(value, text.substr(dots + 2));
                for (unsigned i = 0; i < count; ++i) out.colour[first + i] = between(from, to, i, count - 1);
            }
        } else {
            context.fail(value, what + ": " + format);
        }
        for (unsigned i = first; i <= last; ++i) out.entries.set(i);
        const std::string at = context.at(value);
        plan.claim("colours at " + at.substr(0, at.size() - 2), first, last + 1);
    }
    return out;
}

void applyColours(const GivenColours& colours, uint8_t* dac) {
    for (unsigned i = 0; i < paletteEntries; ++i) {
        if (!colours.entries[i]) continue;
        const DacConversion one = toDac({colours.colour[i]}, "show.toml");
        std::copy(one.dac.begin(), one.dac.begin() + 3, dac + 3 * i);
    }
}

}  // namespace authoring
