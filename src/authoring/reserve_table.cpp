#include "authoring/reserve_table.h"

namespace authoring {

void claimReserved(const toml::node* reserve, const TomlContext& context, PalettePlan& plan) {
    if (!reserve) return;
    // "file:line:column", without the ": " that begins a message.
    auto where = [&](const toml::node& node) {
        const std::string at = context.at(node);
        return at.size() > 2 ? at.substr(0, at.size() - 2) : at;
    };
    const toml::array* list = reserve->as_array();
    if (!list) context.fail(*reserve, "reserve: give a list of entries and [first, end] ranges");
    for (const toml::node& item : *list) {
        if (const toml::array* range = item.as_array()) {
            if (range->size() != 2) context.fail(item, "reserve: a range is [first, end]");
            const long long first = integerOf(*range->get(0), context, "reserve", 0, 255);
            const long long end = integerOf(*range->get(1), context, "reserve", first + 1, 256);
            plan.claim("reserve at " + where(item), unsigned(first), unsigned(end));
        } else {
            const long long entry = integerOf(item, context, "reserve", 0, 255);
            plan.claim("reserve at " + where(item), unsigned(entry), unsigned(entry) + 1);
        }
    }
}

}  // namespace authoring
