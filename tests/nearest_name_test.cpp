// The name a slip most likely meant, for the messages of the command line and show.toml.
#include "common/nearest_name.h"

#include <gtest/gtest.h>

namespace {

TEST(NearestName, TyposFindTheirNameAndStrangersNone) {
    const std::vector<std::string> options{"--frames", "--from", "--fps", "--every", "--press", "--raw"};
    const std::vector<std::string> commands{"render", "export", "info", "new", "build", "extract", "check", "play"};
    const std::vector<std::string> tables{"picture", "font", "script", "path", "rows", "effects", "end", "colours"};
    struct Case {
        const std::vector<std::string>* known;
        const char* typed;
        const char* meant;  // nullptr: no suggestion
    };
    const Case cases[] = {
        {&options, "--frame", "--frames"}, {&options, "--frmaes", "--frames"}, {&options, "--FRAMES", "--frames"},
        {&options, "--prss", "--press"},   {&options, "--zoom", nullptr},      {&commands, "rendr", "render"},
        {&commands, "exprot", "export"},   {&commands, "biuld", "build"},      {&commands, "frobnicate", nullptr},
        {&commands, "x", nullptr},         {&tables, "effect", "effects"},     {&tables, "colour", "colours"},
        {&tables, "color", "colours"},     {&tables, "pictures", "picture"},   {&tables, "music", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> found = nearestName(c.typed, *c.known);
        if (c.meant)
            EXPECT_EQ(found, std::optional<std::string>(c.meant)) << c.typed;
        else
            EXPECT_EQ(found, std::nullopt) << c.typed << " -> " << *found;
    }
    EXPECT_EQ(didYouMean("rendr", commands), "; did you mean render?");
    EXPECT_EQ(namesInWords({"a", "b", "c"}), "a, b or c");
}

}  // namespace
