#include "authoring/starter_project.h"

#include <bitset>

#include "authoring/full_colour_image.h"
#include "authoring/indexed_image.h"
#include "authoring/project.h"
#include "common/input_error.h"

namespace authoring {

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The [font] table of the example's show.toml, up to the table after it.
std::string exampleFontTable(const MemoryFiles& example) {
    const std::vector<uint8_t> bytes = example.read(projectFileName);
    const std::string toml(bytes.begin(), bytes.end());
    const size_t from = toml.find("[font]"), to = toml.find("[script]");
    if (from == std::string::npos || to == std::string::npos || to < from)
        throw InputError(example.displayName(projectFileName), "no [font] table before [script]");
    return toml.substr(from, to - from);
}

// The text screen at the end: the show's name and a line for its author, in the middle.
std::string starterEndScreen(const std::string& name) {
    auto centred = [](const std::string& text) { return std::string((80 - text.size()) / 2, ' ') + text + "\n"; };
    return std::string(10, '\n') + centred(name) + "\n" + centred("by YOUR NAME");
}

MemoryFiles starterFiles(const AuthorFile& picture, const std::optional<AuthorFile>& font, const MemoryFiles& example,
                         const std::string& glyphWidthLine) {
    MemoryFiles files;
    const std::string pictureName = "picture" + lowerCase(picture.extension);
    files.files[pictureName] = picture.bytes;
    const bool fullColour = isFullColourImage(picture.bytes);
    std::string toml =
        "# A show around your own picture. `retrace info` prints how the palette is shared out.\n"
        "banner = \"my show\"\n\n[picture]\nfile = \"" +
        pictureName + "\"\n";
    if (fullColour)
        toml +=
            "# \"stretch\", \"cover\" or \"contain\": how the picture fills the 4:3 screen.\nfit = \"cover\"\n"
            "dither = true\n"
            "# Water that shimmers, a sky that glows: paint the part white on black in a picture the\n"
            "# size of yours, and it is drawn in entries of its own, darkest first (order = \"mask\": by\n"
            "# the mask's own grey, dark to light), which {cycle 224 255 1} in the script rotates.\n"
            "# cycle_areas = [{ mask = \"water.png\", entries = \"224-254\" }]\n";
    std::string cycle;
    if (font) {
        const std::string fontName = "font" + lowerCase(font->extension);
        files.files[fontName] = font->bytes;
        // The background, 8 gradient entries from top to bottom and the outline: entries 0-9
        // beside a full-colour picture, else the first 10 in a row that the picture leaves.
        unsigned first = 0;
        if (!fullColour) {
            const IndexedImage image = readIndexedImage(picture.bytes, pictureName);
            std::bitset<256> used;
            for (uint8_t p : image.pixels) used.set(p);
            unsigned run = 0;
            for (unsigned i = 0; i < 256 && run < 10; ++i) run = used[i] ? 0 : run + 1, first = i + 1 - run;
            if (run < 10) first = 0;
        }
        toml += "\n[font]\nfile = \"" + fontName + "\"\nsize = 18\n" + glyphWidthLine +
                "first = " + std::to_string(first) +
                "\nlevels = 8\ncolour = \"#FFF4A0\"\ngradient = \"#FF4000\"\noutline = \"#000000\"\n\n";
        // Cycling the gradient makes its colours run down the letters.
        cycle = "{cycle " + std::to_string(first + 1) + " " + std::to_string(first + 9) + " 2}";
    } else {
        files.files["font.png"] = example.read("font.png");
        toml += "\n" + exampleFontTable(example);
        cycle = "{cycle 200 215 1}";
    }
    toml +=
        "[script]\nfile = \"script.txt\"\nspeed = 2\n\n"
        "[path]\npoints = [[0, 170], [80, 160], [160, 172], [240, 160], [319, 170]]\nsmooth = true\n\n"
        "[effects]\npre = \"fade\"\nopen = \"fade\"\nclose = \"fade\"\n\n"
        "[end]\n# What the text screen shows when the show is over: 80 x 25 characters.\n"
        "screen = \"end.txt\"\nmessage = \"Made with retrace.\\n\"\n";
    files.put(projectFileName, toml);
    files.put("script.txt", cycle +
                                "Hello!  This show runs on your own picture.     Edit script.txt for your "
                                "text and show.toml for the rest.          {pop restore}\n");
    files.put("end.txt", starterEndScreen("my show"));
    return files;
}

}  // namespace

MemoryFiles starterProject(const AuthorFile& picture, const std::optional<AuthorFile>& font,
                           const MemoryFiles& example) {
    MemoryFiles files = starterFiles(picture, font, example, "");
    // Built once here, so that a picture or font that cannot be used is a fault before
    // anything is written; a drawn font's cell width is then written down for the author.
    const BuiltShow built = buildProject(files);
    if (!font) return files;
    return starterFiles(picture, font, example,
                        "# Columns each letter takes: wider spaces the letters out, narrower cuts the widest.\n"
                        "glyph_width = " +
                            std::to_string(built.show.data().glyphWidth) + "\n");
}

}  // namespace authoring
