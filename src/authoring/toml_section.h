#pragma once
// Reading show.toml: each table remembers the keys that were asked for, so that the rest
// can be reported as unknown at their lines; faults name the file, line and column.
#include <toml++/toml.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace authoring {

struct TomlContext {
    std::string file;
    std::vector<std::string>* warnings;

    [[noreturn]] void fail(const toml::node& node, const std::string& message) const;
    std::string at(const toml::node& node) const;
};

class TomlSection {
public:
    TomlSection(const toml::table* table, std::string path, const TomlContext& context);
    ~TomlSection();
    TomlSection(const TomlSection&) = delete;
    TomlSection& operator=(const TomlSection&) = delete;

    bool present() const { return table_ != nullptr; }
    bool has(const char* key) const { return table_ && table_->get(key); }
    const toml::node* node(const char* key);

    std::optional<std::string> text(const char* key);
    std::optional<long long> integer(const char* key, long long smallest, long long largest);
    // A whole or decimal number within smallest-largest; nan and inf are refused.
    std::optional<double> number(const char* key, double smallest, double largest);
    std::optional<bool> flag(const char* key);
    const toml::array* array(const char* key);
    // The value as a sub-table; absent when not given.
    const toml::table* table(const char* key);

    [[noreturn]] void fail(const char* key, const std::string& message);
    const TomlContext& context() const { return context_; }
    std::string name(const char* key) const { return path_.empty() ? key : path_ + "." + key; }

private:
    const toml::table* table_;
    std::string path_;
    const TomlContext& context_;
    std::set<std::string> known_;
};

// The parse error of show.toml as "file:line:column: what toml++ says", with the likely fix
// where the line shows one: a name or colour without quotes, a header not closed, ...
std::string tomlParseFault(std::string_view text, const std::string& file, const toml::parse_error& error);

// Every table and key of show.toml that no reader knows, each with the nearest known name:
// thrown as one InputError, a line for each.
void checkKnownKeys(const toml::table& root, const TomlContext& context);

long long integerOf(const toml::node& node, const TomlContext& context, const std::string& what, long long smallest,
                    long long largest);
double numberOf(const toml::node& node, const TomlContext& context, const std::string& what, double smallest,
                double largest);

}  // namespace authoring
