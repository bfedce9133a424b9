#include "authoring/toml_section.h"

#include <cmath>
#include <cstdio>

#include "common/input_error.h"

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
    if (!table_ || std::uncaught_exceptions() > 0) return;
    for (auto&& [key, value] : *table_)
        if (!known_.count(std::string(key.str())))
            context_.warnings->push_back(context_.at(value) + "warning: unknown key '" +
                                         name(std::string(key.str()).c_str()) + "' is ignored");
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
