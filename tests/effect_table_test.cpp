// The effect tables: the dispatch they unroll into, the names they give the tools, and the
// author's guide that lists those names.
#include "show/effect_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<int> routinesRun;
template <int n>
void routine() {
    routinesRun.push_back(n);
}

// Codes out of order and one given twice: the dispatch must take the first row that matches.
constexpr Effect trialEffects[] = {
    {{2, "b", "routine<1>"}, routine<1>},
    {{7, "a", "routine<2>"}, routine<2>},
    {{2, "c", "routine<3>"}, routine<3>},
};

TEST(EffectTable, TheDispatchRunsTheFirstRowWithTheCodeAndNothingElse) {
    struct Case {
        uint8_t code;
        std::vector<int> run;
    };
    for (const Case& c : {Case{2, {1}}, Case{7, {2}}, Case{0, {}}, Case{3, {}}, Case{0xFF, {}}}) {
        routinesRun.clear();
        runEffectOf<trialEffects>(c.code);
        EXPECT_EQ(routinesRun, c.run) << "code " << int(c.code);
    }
}

struct Stage {
    const char* key;  // under [effects] in show.toml
    EffectLabels effects;
};
const Stage stages[] = {{"pre", preEffectLabels}, {"open", openEffectLabels}, {"close", closeEffectLabels}};

// The command line lowercases what it is given before it compares, so a name with a capital
// could never be chosen; two rows of one name would leave the second unreachable.
TEST(EffectTable, NamesAreLowercaseAndOneEffectEach) {
    for (const Stage& stage : stages) {
        std::set<std::string> seen;
        for (const EffectLabel& effect : stage.effects) {
            const std::string name = effect.name;
            EXPECT_FALSE(name.empty()) << stage.key << " code " << int(effect.code);
            for (const char c : name) EXPECT_TRUE(c >= 'a' && c <= 'z') << stage.key << ": " << name;
            EXPECT_TRUE(seen.insert(name).second) << stage.key << ": " << name << " twice";
        }
    }
}

std::string namesOf(EffectLabels effects, const char* separator) {
    std::string names;
    for (const EffectLabel& effect : effects) names += (names.empty() ? "" : separator) + std::string(effect.name);
    return names;
}

std::vector<std::string> guideLines() {
    std::ifstream in(std::filesystem::path(RETRACE_SOURCE_DIR) / "docs/making-a-show.md");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The example show.toml of the guide gives each key's choices in its comment:
// `open = "tiles"   # cut | fade | tiles | slide`, a colon starting what follows them.
TEST(EffectTable, TheGuidesExampleListsEachStagesNames) {
    const std::vector<std::string> lines = guideLines();
    ASSERT_FALSE(lines.empty()) << "docs/making-a-show.md";
    for (const Stage& stage : stages) {
        std::vector<std::string> listed;
        bool inEffects = false;
        for (const std::string& line : lines) {
            if (line.starts_with('[')) inEffects = line == "[effects]";
            const std::string start = std::string(stage.key) + " = ";
            const size_t hash = line.find("# ");
            if (!inEffects || !line.starts_with(start) || hash == std::string::npos) continue;
            const std::string comment = line.substr(hash + 2);
            listed.push_back(comment.substr(0, comment.find(':')));
        }
        ASSERT_EQ(listed.size(), 1u) << stage.key;
        EXPECT_EQ(listed[0], namesOf(stage.effects, " | ")) << stage.key;
    }
}

// "The openings: `cut` (at once), `fade` (...)": the names in backticks outside parentheses,
// from `from` to `to`, or to the end of its paragraph without one.
std::string namesInProse(const std::string& from, const char* to = nullptr) {
    std::string paragraph;
    for (const std::string& line : guideLines()) {
        if (!paragraph.empty() && line.empty()) break;
        if (!paragraph.empty() || line.find(from) != std::string::npos) paragraph += line + " ";
    }
    paragraph = paragraph.substr(paragraph.find(from) + from.size());
    if (to) paragraph = paragraph.substr(0, paragraph.find(to));
    std::string names;
    int depth = 0;
    for (size_t i = 0; i < paragraph.size(); ++i) {
        const char c = paragraph[i];
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (c != '`' || depth > 0) continue;
        const size_t end = paragraph.find('`', i + 1);
        names += (names.empty() ? "" : ", ") + paragraph.substr(i + 1, end - i - 1);
        i = end;
    }
    return names;
}

TEST(EffectTable, TheGuidesTransitionsNameEveryOpeningAndClosing) {
    EXPECT_EQ(namesInProse("The openings:", "The closings:"), namesOf(openEffectLabels, ", "));
    EXPECT_EQ(namesInProse("The closings:"), namesOf(closeEffectLabels, ", "));
}

}  // namespace
