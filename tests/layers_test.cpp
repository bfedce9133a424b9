// The layers of src/ as docs/architecture.md draws them: which directory's files may include
// which other directory's headers. The core reaches nothing outside itself, the virtual PC
// nothing outside itself, and no layer reaches one above it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The layer of a path below src/: its first directory, except that the two machines and
// the page's player are layers of their own beside the directories they lie in.
std::string layerOf(const std::string& path) {
    for (const char* own : {"machine/host/", "machine/dos/", "web/page/"})
        if (path.starts_with(own)) return std::string(own, std::string_view(own).size() - 1);
    const size_t slash = path.find('/');
    const std::string first = path.substr(0, slash);
    for (const char* core : {"show", "scroller", "palette", "transitions", "machine", "music"})
        if (first == core) return "core";
    return first;
}

// Each layer and the layers whose headers it may include besides its own.
const std::map<std::string, std::set<std::string>> allowed = {
    {"core", {}},
    {"machine/dos", {"core"}},
    {"pc", {}},
    {"synth", {}},
    {"common", {}},
    {"display", {"pc"}},
    {"machine/host", {"core", "machine/dos", "pc"}},
    {"showfile", {"core", "machine/dos", "common"}},
    {"render", {"display", "pc", "common"}},
    {"authoring", {"core", "showfile", "pc", "common"}},
    {"builtin", {"authoring", "showfile"}},
    {"runner", {"machine/host", "pc", "showfile", "common"}},
    {"frontend", {"display", "machine/host", "pc", "render", "common"}},
    {"web", {"common"}},
    {"web/page", {"display", "frontend", "machine/host", "machine/dos", "pc", "synth"}},
    {"app",
     {"authoring", "builtin", "common", "display", "frontend", "machine/host", "pc", "render", "runner", "showfile",
      "web"}},
};

TEST(Layers, EveryIncludeReachesOnlyItsOwnLayerOrOneBelow) {
    const fs::path source = fs::path(RETRACE_SOURCE_DIR) / "src";
    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    size_t includesSeen = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
        const std::string file = fs::relative(entry.path(), source).generic_string();
        const std::string layer = layerOf(file);
        const auto rules = allowed.find(layer);
        ASSERT_NE(rules, allowed.end()) << file << " lies in a layer the table does not know: " << layer;
        std::ifstream in(entry.path());
        std::string line;
        std::smatch match;
        while (std::getline(in, line)) {
            if (!std::regex_search(line, match, include)) continue;
            const std::string header = match[1];
            // Headers beside the file, and those the build generates, have no directory.
            if (header.find('/') == std::string::npos) continue;
            ++includesSeen;
            const std::string reached = layerOf(header);
            if (reached == layer) continue;
            EXPECT_TRUE(rules->second.contains(reached))
                << file << " (" << layer << ") includes " << header << " (" << reached << ")";
        }
    }
    EXPECT_GT(includesSeen, 100u) << "the walk found the sources";
}

// The layers a cell of the table names: "the core" and each `dir/` outside parentheses.
std::set<std::string> layersNamed(std::string text) {
    text = std::regex_replace(text, std::regex(R"(\([^)]*\))"), "");
    std::set<std::string> named;
    if (text.find("the core") != std::string::npos) named.insert("core");
    const std::regex directory("`([a-z/]+)/`");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), directory); it != std::sregex_iterator(); ++it)
        named.insert((*it)[1]);
    return named;
}

// What a row's second cell allows: nothing, every layer but some, or the layers it names.
std::set<std::string> layersAllowedBy(const std::string& layer, const std::string& cell) {
    if (cell.starts_with("nothing")) return {};
    if (!cell.starts_with("every layer but")) return layersNamed(cell);
    const std::set<std::string> excepted = layersNamed(cell);
    std::set<std::string> every;
    for (const auto& [other, rules] : allowed)
        if (other != layer && !excepted.contains(other)) every.insert(other);
    return every;
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

TEST(Layers, TheArchitectureDocumentDrawsTheSameTable) {
    std::ifstream doc(fs::path(RETRACE_SOURCE_DIR) / "docs" / "architecture.md");
    std::string line;
    while (std::getline(doc, line) && line != "| layer | may include |") {}
    ASSERT_TRUE(doc) << "docs/architecture.md has no table of layers";
    std::getline(doc, line);
    std::set<std::string> drawn;
    while (std::getline(doc, line) && line.starts_with("|")) {
        const size_t middle = line.find(" | ");
        ASSERT_NE(middle, std::string::npos) << line;
        const std::string first = trimmed(line.substr(1, middle - 1));
        const std::string layer = first.starts_with("the core") ? "core" : *layersNamed(first).begin();
        // A row may go on for a layer inside it: "`web/` | ...; its `page/` player: ...".
        std::string cell = trimmed(line.substr(middle + 3, line.size() - middle - 4));
        std::vector<std::pair<std::string, std::string>> parts{{layer, cell}};
        if (const size_t inner = cell.find("; its `"); inner != std::string::npos) {
            const size_t name = inner + 7, colon = cell.find(':', inner);
            parts = {{layer, cell.substr(0, inner)},
                     {layer + "/" + cell.substr(name, cell.find('/', name) - name), trimmed(cell.substr(colon + 1))}};
        }
        for (const auto& [part, text] : parts) {
            drawn.insert(part);
            const auto rules = allowed.find(part);
            ASSERT_NE(rules, allowed.end()) << "the document draws a layer the test does not know: " << part;
            EXPECT_EQ(layersAllowedBy(part, text), rules->second) << part << ": " << text;
        }
    }
    for (const auto& [layer, rules] : allowed) EXPECT_TRUE(drawn.contains(layer)) << layer << " is not in the document";
}

}  // namespace
