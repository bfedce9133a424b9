#include "authoring_project_fixture.h"

namespace fixture {

const char* const smallProjectBase = R"(
[picture]
file = "picture.png"

[font]
sheet = "font.png"
glyph_width = 8
glyph_height = 8
fallback = " "

[[font.run]]
characters = " ABCDEFGHIJKLMNOPQRSTUVWXYZ"
at = [0, 0]

[script]
file = "script.txt"
)";

authoring::IndexedImage projectPicture() {
    authoring::IndexedImage image{320, 200, std::vector<uint8_t>(64000), {}};
    for (unsigned i = 0; i < 16; ++i) image.palette.push_back({uint8_t(16 * i), uint8_t(255 - 16 * i), uint8_t(i * 4)});
    for (unsigned y = 0; y < 200; ++y)
        for (unsigned x = 0; x < 320; ++x) image.pixels[y * 320 + x] = static_cast<uint8_t>((x / 20 + y / 20) % 16);
    return image;
}

authoring::IndexedImage projectSheet() {
    authoring::IndexedImage sheet = projectPicture();
    std::fill(sheet.pixels.begin(), sheet.pixels.end(), 0);
    for (unsigned glyph = 1; glyph < 27; ++glyph)
        for (unsigned y = 0; y < 8; ++y)
            for (unsigned x = 1; x < 8; ++x)
                sheet.pixels[y * 320 + glyph * 8 + x] = static_cast<uint8_t>(glyph % 15 + 1);
    return sheet;
}

authoring::MemoryFiles smallProject(const std::string& toml, const std::string& script) {
    authoring::MemoryFiles files("proj");
    files.put("show.toml", toml);
    files.put("script.txt", script);
    files.files["picture.png"] = authoring::encodePng(projectPicture());
    files.files["font.png"] = authoring::encodePng(projectSheet());
    return files;
}

}  // namespace fixture
