#include "authoring/starter_project.h"

#include "authoring/full_colour_image.h"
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

}  // namespace

MemoryFiles starterProject(const AuthorFile& picture, const std::optional<AuthorFile>& font,
                           const MemoryFiles& example) {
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
            "dither = true\n";
    std::string cycle;
    if (font) {
        const std::string fontName = "font" + lowerCase(font->extension);
        files.files[fontName] = font->bytes;
        // Entry 0 is the background, 1-8 the gradient from top to bottom, 9 the outline; the
        // script cycles 1-8, so the colours run down the letters.
        toml += "\n[font]\nfile = \"" + fontName +
                "\"\nsize = 18\nlevels = 8\ncolour = \"#FFF4A0\"\ngradient = \"#FF4000\"\n"
                "outline = \"#000000\"\n\n";
        cycle = "{cycle 1 9 2}";
    } else {
        files.files["font.png"] = example.read("font.png");
        toml += "\n" + exampleFontTable(example);
        cycle = "{cycle 200 215 1}";
    }
    toml +=
        "[script]\nfile = \"script.txt\"\nspeed = 2\n\n"
        "[path]\npoints = [[0, 170], [80, 160], [160, 172], [240, 160], [319, 170]]\nsmooth = true\n\n"
        "[effects]\npre = \"fade\"\nopen = \"fade\"\nclose = \"fade\"\n\n"
        "[end]\nscreen = \"end.ans\"\nmessage = \"Made with retrace.\\n\"\n";
    files.put(projectFileName, toml);
    files.put("script.txt", cycle +
                                "Hello!  This show runs on your own picture.     Edit script.txt for your "
                                "text and show.toml for the rest.          {pop restore}\n");
    files.files["end.ans"] = example.read("end.ans");
    MemoryFiles check = files;
    buildProject(check);
    return files;
}

}  // namespace authoring
