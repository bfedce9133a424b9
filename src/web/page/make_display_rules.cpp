// Writes the display layer's rules (display/display_rules_json.h) for make_template.js to
// fill into the page's script: make_display_rules OUTPUT
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "display/display_rules_json.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_display_rules OUTPUT\n");
        return 2;
    }
    const std::filesystem::path output = argv[1];
    std::filesystem::path partial = output;
    // The suffix is appended to the whole name, so the partial file sits in the output's own
    // directory and the rename need not cross file systems.
    partial += ".tmp";
    {
        std::ofstream out(partial, std::ios::binary);
        out << display::displayRulesJson() << '\n';
        // A failed open also ends up here, because the stream then stays in its failed state.
        if (!out.flush()) {
            std::fprintf(stderr, "%s: cannot be written\n", partial.string().c_str());
            return 1;
        }
    }
    std::error_code error;
    // Replaces the output only after a complete write, with the stream already closed by the end
    // of its block.
    std::filesystem::rename(partial, output, error);
    if (error) {
        std::fprintf(stderr, "%s: %s\n", output.string().c_str(), error.message().c_str());
        return 1;
    }
    return 0;
}
