#include "builtin/builtin_show.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

#include "pc/text_font.h"

namespace builtin {

namespace {

// Palette layout: 0 black, 16-79 the sky from night blue to dusk orange, 80-111 the sea,
// 112-127 the hills, 200-215 the letters. The sea and the letters are laid out for cycling:
// each ramp runs out and back, so a rotation rolls it on without a seam.
constexpr unsigned skyFirst = 16, skyColours = 64;
constexpr unsigned seaFirst = 80, seaColours = 32;
constexpr unsigned hillFirst = 112, hillColours = 16;
constexpr unsigned letterFirst = 200, letterColours = 16;
constexpr unsigned glyphPitchX = 16, glyphPitchY = 20;
constexpr unsigned glyphsPerRow = 20;
constexpr unsigned horizon = 128;

void setColour(PictureBlock& picture, unsigned index, double red, double green, double blue) {
    picture.pictureDac[index * 3] = static_cast<uint8_t>(std::lround(red * 63));
    picture.pictureDac[index * 3 + 1] = static_cast<uint8_t>(std::lround(green * 63));
    picture.pictureDac[index * 3 + 2] = static_cast<uint8_t>(std::lround(blue * 63));
}

void paintPalette(PictureBlock& picture) {
    for (unsigned i = 0; i < skyColours; ++i) {
        const double t = i / double(skyColours - 1);
        setColour(picture, skyFirst + i, 0.05 + 0.9 * t * t, 0.05 + 0.45 * t * t, 0.25 + 0.25 * (1 - t));
    }
    for (unsigned i = 0; i < seaColours; ++i) {
        const double t = 1 - std::fabs(2.0 * i / seaColours - 1);
        setColour(picture, seaFirst + i, 0.05 + 0.3 * t, 0.1 + 0.25 * t, 0.3 + 0.4 * t);
    }
    for (unsigned i = 0; i < hillColours; ++i) {
        const double t = i / double(hillColours - 1);
        setColour(picture, hillFirst + i, 0.05 + 0.1 * t, 0.08 + 0.15 * t, 0.1 + 0.1 * t);
    }
    for (unsigned i = 0; i < letterColours; ++i) {
        const double t = 1 - std::fabs(2.0 * i / letterColours - 1);
        setColour(picture, letterFirst + i, 1.0, 1.0 - 0.45 * t, 0.85 - 0.8 * t);
    }
}

void paintPicture(PictureBlock& picture) {
    uint8_t* pixels = picture.picturePixels;
    for (unsigned y = 0; y < screenHeight; ++y)
        for (unsigned x = 0; x < screenWidth; ++x) {
            unsigned colour;
            if (y < horizon) {
                colour = skyFirst + y * skyColours / horizon;
                const double sunX = x - 220.0, sunY = y - 112.0;
                if (sunX * sunX + sunY * sunY < 26 * 26) colour = skyFirst + skyColours - 1;
            } else {
                const double wave = std::sin(x * 0.09 + y * 0.7) * 0.5 + 0.5;
                colour = seaFirst +
                         static_cast<unsigned>((y - horizon) * (seaColours - 8) / (screenHeight - horizon) + wave * 7);
            }
            const double hill = 100 + 14 * std::sin(x * 0.021) + 8 * std::sin(x * 0.057 + 1.3);
            if (y < horizon && y > hill && x < 170)
                colour = hillFirst + (y - static_cast<unsigned>(hill)) % hillColours;
            pixels[y * screenWidth + x] = static_cast<uint8_t>(colour);
        }
}

// Each character of the text font, doubled in width, with a one-dot shadow below and to
// the right; the rows run down the letters' colour ramp.
void paintFontSheet(FontSheet& sheet, ShowData& data) {
    const pc::TextFont& font = pc::textFont();
    for (unsigned character = 0x20; character < 0x80; ++character) {
        const unsigned slot = character - 0x20;
        const unsigned left = (slot % glyphsPerRow) * glyphPitchX;
        const unsigned top = (slot / glyphsPerRow) * glyphPitchY;
        data.glyphOffsets[character] = static_cast<uint16_t>(top * screenWidth + left);
        for (unsigned y = 0; y < 16; ++y)
            for (unsigned x = 0; x < 16; ++x) {
                if (!(font.glyphRow(static_cast<uint8_t>(character), y) & (0x80 >> (x / 2)))) continue;
                sheet.pixels[(top + y + 1) * screenWidth + left + x] = static_cast<uint8_t>(letterFirst + y);
                const unsigned shadow = (top + y + 3) * screenWidth + left + x + 1;
                if (sheet.pixels[shadow] == 0) sheet.pixels[shadow] = 1;
            }
    }
    for (unsigned character = 0; character < 256; ++character)
        if (character < 0x20 || character >= 0x80) data.glyphOffsets[character] = data.glyphOffsets[' '];
}

void writePath(ShowData& data) {
    data.pathWidth = 327;
    for (unsigned column = 0; column < data.pathWidth; ++column) {
        const unsigned x = column * screenWidth / data.pathWidth;
        const double y = 150 + 12 * std::sin(column * 0.03);
        data.pathColumns[column] = static_cast<uint16_t>(static_cast<unsigned>(y) * screenWidth + x);
    }
}

void writeEndScreen(ShowData& data) {
    const char* lines[] = {
        "",
        "  "
        "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
        "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB",
        "  \xBA   retrace - a VGA show, replayed   \xBA",
        "  "
        "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
        "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC",
        "",
        "  Thanks for watching.",
    };
    for (unsigned cell = 0; cell < endScreenBytes / 2; ++cell) {
        data.endScreen[cell * 2] = ' ';
        data.endScreen[cell * 2 + 1] = 0x07;
    }
    for (unsigned row = 0; row < sizeof lines / sizeof lines[0]; ++row)
        for (unsigned column = 0; lines[row][column]; ++column) {
            data.endScreen[(row * 80 + column) * 2] = static_cast<uint8_t>(lines[row][column]);
            data.endScreen[(row * 80 + column) * 2 + 1] = row >= 1 && row <= 3 ? 0x1E : 0x0F;
        }
    data.endScreenLength = endScreenBytes;
    std::memset(data.exitMessage, 0, sizeof data.exitMessage);
    unsigned at = 0;
    for (unsigned i = 0; i < 8; ++i) {
        data.exitMessage[at++] = '\n';
        data.exitMessage[at++] = '\r';
    }
    data.exitMessage[at] = '$';
}

// The sea and the letters cycle from the first frame; the text speeds up, slows down,
// pauses while the sky turns to dusk, gets its sky back, then stops the letters where they
// stand and gives the sea its picture colours back, and starts over.
void writeScript(ShowData& data) {
    std::string script;
    const auto code = [&script](std::initializer_list<uint8_t> bytes) {
        for (const uint8_t byte : bytes) script += static_cast<char>(byte);
    };
    const uint8_t seaEnd = seaFirst + seaColours, letterEnd = letterFirst + letterColours;
    code({CyclePush, seaFirst, seaEnd, 2, CyclePush, letterFirst, letterEnd, 0});
    script += "RETRACE * A VGA SHOW ON A VIRTUAL PC * ";
    code({Faster});
    script += "FASTER ";
    code({Faster});
    script += "AND FASTER * ";
    code({Slower, Slower});
    script += "A PAUSE";
    code({Slower, Slower});
    script += std::string(35, ' ');
    code({PaletteCopy, skyFirst + 40, skyFirst + skyColours, skyFirst});
    script += std::string(35, ' ');
    code({Faster, Faster});
    script += "  THE SKY TURNS TO DUSK * ";
    code({PaletteCopy, skyFirst, skyFirst + 24, skyFirst});
    script += "THE NIGHT COMES BACK * ";
    code({CyclePop});
    script += "THE LETTERS STOP * ";
    code({CyclePopRestore});
    script += "THE SEA IS CALM * PRESS ESC TO LEAVE *    ";
    code({Restart});
    std::memset(data.scrollScript, 0, sizeof data.scrollScript);
    std::memcpy(data.scrollScript, script.data(), script.size());
}

}  // namespace

showfile::ShowImage builtinShow() {
    showfile::ShowImage show = showfile::blankShow();
    ShowData& data = show.data();
    paintPalette(show.picture());
    paintPicture(show.picture());
    paintFontSheet(show.fontSheet(), data);
    writePath(data);
    writeScript(data);
    data.preEffect = 1;
    data.openEffect = 1;
    data.closeEffect = 1;
    writeEndScreen(data);
    return show;
}

}  // namespace builtin
