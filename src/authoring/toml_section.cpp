#include "authoring/toml_section.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>

#include "common/input_error.h"
#include "common/nearest_name.h"

namespace authoring {

std::string TomlContext::at(const toml::node& node) const {
    const toml::source_position begin = node.source().begin;
    return file + ":" + std::to_string(begin.line) + ":" + std::to_string(begin.column) + ": ";
}

void TomlContext::fail(const toml::node& node, const std::string& message) const {
    throw InputError(at(node) + message);
}

TomlSection::TomlSection(const toml::table* table, std::string path, const TomlContext& context)
    : table_(table), path_(std::move(path)), context_(context) {}

TomlSection::~TomlSection() {
    // checkKnownKeys has refused the names no reader knows; what is left is a known key that
    // the rest of the table makes of no use (a sheet font's size, say).
    if (!table_ || std::uncaught_exceptions() > 0) return;
    for (auto&& [key, value] : *table_)
        if (!known_.count(std::string(key.str())))
            context_.warnings->push_back(context_.at(value) + "warning: " + name(std::string(key.str()).c_str()) +
                                         " has no use with the other keys of the table and is ignored");
}

const toml::node* TomlSection::node(const char* key) {
    known_.insert(key);
    return table_ ? table_->get(key) : nullptr;
}

void TomlSection::fail(const char* key, const std::string& message) {
    const toml::node* found = node(key);
    if (found) context_.fail(*found, name(key) + ": " + message);
    throw InputError(context_.file + ": " + name(key) + ": " + message);
}

std::optional<std::string> TomlSection::text(const char* key) {
    const toml::node* found = node(key);
    if (!found) return std::nullopt;
    if (!found->is_string()) context_.fail(*found, name(key) + " must be a string in quotes");
    return found->as_string()->get();
}

long long integerOf(const toml::node& node, const TomlContext& context, const std::string& what, long long smallest,
                    long long largest) {
    if (!node.is_integer()) context.fail(node, what + " must be a whole number");
    const long long value = node.as_integer()->get();
    if (value < smallest || value > largest)
        context.fail(node, what + " is " + std::to_string(value) + "; it must be " + std::to_string(smallest) + "-" +
                               std::to_string(largest));
    return value;
}

std::optional<long long> TomlSection::integer(const char* key, long long smallest, long long largest) {
    const toml::node* found = node(key);
    if (!found) return std::nullopt;
    return integerOf(*found, context_, name(key), smallest, largest);
}

double numberOf(const toml::node& node, const TomlContext& context, const std::string& what, double smallest,
                double largest) {
    if (!node.is_number()) context.fail(node, what + " must be a number");
    const double value =
        node.is_integer() ? static_cast<double>(node.as_integer()->get()) : node.as_floating_point()->get();
    if (!std::isfinite(value)) context.fail(node, what + " must be a finite number, not nan or inf");
    if (value < smallest || value > largest) {
        char range[64];
        std::snprintf(range, sizeof range, "%g; it must be %g to %g", value, smallest, largest);
        context.fail(node, what + " is " + range);
    }
    return value;
}

std::optional<double> TomlSection::number(const char* key, double smallest, double largest) {
    const toml::node* found = node(key);
    if (!found) return std::nullopt;
    return numberOf(*found, context_, name(key), smallest, largest);
}

std::optional<bool> TomlSection::flag(const char* key) {
    const toml::node* found = node(key);
    if (!found) return std::nullopt;
    if (!found->is_boolean()) context_.fail(*found, name(key) + " must be true or false");
    return found->as_boolean()->get();
}

const toml::array* TomlSection::array(const char* key) {
    const toml::node* found = node(key);
    if (!found) return nullptr;
    if (!found->is_array()) context_.fail(*found, name(key) + " must be a list in [ ]");
    return found->as_array();
}

const toml::table* TomlSection::table(const char* key) {
    const toml::node* found = node(key);
    if (!found) return nullptr;
    if (!found->is_table()) context_.fail(*found, name(key) + " must be a table");
    return found->as_table();
}

}  // namespace authoring

namespace authoring {

namespace {

std::string trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// The likely fix for a fault on this line, or nothing.
std::string fixFor(const std::string& line, const std::string& description) {
    if (line.starts_with("[") && line.find(']') == std::string::npos)
        return "close the header: " + line + (line.starts_with("[[") ? "]]" : "]");
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return {};
    const std::string key = trimmed(std::string_view(line).substr(0, equals));
    std::string value = trimmed(std::string_view(line).substr(equals + 1));
    if (const size_t comment = value.find(" #"); comment != std::string::npos)
        value = trimmed(value.substr(0, comment));
    if (value.empty()) return "give " + key + " a value";
    if (description.find("redefine") != std::string::npos)
        return "give " + key + " once in a table; remove one of them";
    const char first = value[0];
    if ((first == '"' || first == '\'') && value.find(first, 1) == std::string::npos)
        return "close the quotes: " + key + " = " + value + first;
    if (description.find("escape sequence") != std::string::npos)
        return "a backslash in \"...\" starts an escape: write \\\\ for one, or put the text in 'single quotes'";
    if (first == '#') return "quote the colour: " + key + " = \"" + value + "\"";
    if (first != '"' && first != '\'' && first != '[' && first != '{' &&
        !std::isdigit(static_cast<unsigned char>(first)) && first != '-' && first != '+' && value != "true" &&
        value != "false")
        return "quote the name: " + key + " = \"" + value + "\"";
    if ((first == '[' && value.find(']') == std::string::npos) ||
        (first == '{' && value.find('}') == std::string::npos))
        return first == '[' ? "close the list with ]" : "close the table with } (an inline table stays on one line)";
    return {};
}

}  // namespace

std::string tomlParseFault(std::string_view text, const std::string& file, const toml::parse_error& error) {
    const toml::source_position at = error.source().begin;
    std::string message = file + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " +
                          std::string(error.description());
    size_t start = 0;
    for (unsigned line = 1; line < at.line && start != std::string_view::npos; ++line) {
        start = text.find('\n', start);
        if (start != std::string_view::npos) ++start;
    }
    if (start == std::string_view::npos || start > text.size()) return message;
    const std::string line = trimmed(text.substr(start, text.find('\n', start) - start));
    const std::string fix = fixFor(line, std::string(error.description()));
    return fix.empty() ? message : message + ": " + fix;
}

namespace {

struct KnownTable {
    const char* name;
    // The keys of the table; for the top level, the keys and tables of show.toml.
    std::vector<std::string> keys;
};

// Every table show.toml can hold and the keys each is read for.
const std::vector<KnownTable>& knownTables() {
    static const std::vector<KnownTable> tables = {
        {"",
         {"banner", "picture", "font", "script", "path", "rows", "effects", "end", "patch", "reserve", "colours",
          "music"}},
        {"picture", {"file", "fit", "dither", "cycle_areas"}},
        {"picture.cycle_areas", {"mask", "entries", "order"}},
        {"font",
         {"sheet", "file", "glyph_width", "glyph_height", "offsets", "run", "glyph", "lower_case", "fallback", "size",
          "levels", "first", "colour", "gradient", "background", "outline", "shadow", "characters"}},
        {"font.run", {"characters", "at", "step"}},
        {"font.glyph", {"at", "byte", "character"}},
        {"script", {"file", "speed"}},
        {"path", {"points", "smooth", "columns", "image", "offsets"}},
        {"rows", {"below", "slant", "steps"}},
        {"effects", {"pre", "open", "close", "seed", "open_tiles", "close_tiles", "slide_in_step", "slide_out_step"}},
        {"end", {"screen", "attribute", "length", "message"}},
        {"patch", {"block", "offset", "bytes"}},
        {"music", {"file", "loop", "volume", "bank"}},
    };
    return tables;
}

const KnownTable* knownTable(const std::string& name) {
    for (const KnownTable& table : knownTables())
        if (name == table.name) return &table;
    return nullptr;
}

std::string place(const TomlContext& context, const toml::key& key) {
    return context.file + ":" + std::to_string(key.source().begin.line) + ":" +
           std::to_string(key.source().begin.column) + ": ";
}

using Fault = std::pair<std::pair<unsigned, unsigned>, std::string>;

void checkTable(const toml::table& table, const std::string& path, const TomlContext& context,
                std::vector<Fault>& faults) {
    const KnownTable* known = knownTable(path);
    if (!known) return;
    for (auto&& [key, value] : table) {
        const std::string name(key.str());
        const std::string full = path.empty() ? name : path + "." + name;
        const bool isKnown = std::find(known->keys.begin(), known->keys.end(), name) != known->keys.end();
        if (!isKnown) {
            const bool section = value.is_table() || value.is_array_of_tables();
            std::string fault =
                place(context, key) + "unknown " + (section && path.empty() ? "table [" + name + "]" : "key " + full);
            if (const auto nearest = nearestName(name, known->keys))
                fault +=
                    "; did you mean " +
                    (section && path.empty() ? "[" + *nearest + "]" : (path.empty() ? "" : path + ".") + *nearest) +
                    "?";
            else
                fault += "; " + std::string(path.empty() ? "show.toml holds " : "[" + path + "] holds ") +
                         namesInWords(known->keys, " and ");
            faults.push_back({{key.source().begin.line, key.source().begin.column}, fault});
            continue;
        }
        if (const toml::table* inner = value.as_table()) checkTable(*inner, full, context, faults);
        if (const toml::array* list = value.as_array())
            for (const toml::node& item : *list)
                if (const toml::table* inner = item.as_table()) checkTable(*inner, full, context, faults);
    }
}

}  // namespace

void checkKnownKeys(const toml::table& root, const TomlContext& context) {
    std::vector<Fault> faults;
    checkTable(root, "", context, faults);
    if (faults.empty()) return;
    std::sort(faults.begin(), faults.end());
    std::string message;
    for (const Fault& fault : faults) message += (message.empty() ? "" : "\n") + fault.second;
    throw InputError(message);
}

}  // namespace authoring
