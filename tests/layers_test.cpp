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
    {"frontend", {"display", "machine/host", "pc", "common"}},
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

}  // namespace
