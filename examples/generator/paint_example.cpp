// Paints the pictures of the example show, examples/harbour: a harbour at night under a
// lighthouse, with a palette laid out for the script's colour cycles, the font sheet in
// the same palette, and the end screen as ANSI art.
//
//   paint_example FOLDER     writes FOLDER/picture.png, FOLDER/font.png, FOLDER/end.ans
//
// The output depends on nothing but this file and the text-mode font, so the committed
// files can be painted again, byte for byte.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "authoring/indexed_image.h"
#include "common/atomic_file.h"
#include "pc/text_font.h"

namespace {

using authoring::IndexedImage;
using authoring::Rgb8;

// The palette. Each range is one {cycle} of the script.
constexpr unsigned shadowColour = 1;
constexpr unsigned landFirst = 2, landColours = 6;       // 2-7: hills and the lighthouse, dark to light
constexpr unsigned skyFirst = 16, skyColours = 48;       // 16-63: the sky, zenith to horizon
constexpr unsigned waterFirst = 64, waterColours = 32;   // 64-95: ripple bands; cycled, the sea moves
constexpr unsigned beamFirst = 96, beamColours = 16;     // 96-111: sectors around the lamp; cycled, the beam turns
constexpr unsigned lightFirst = 112, lightColours = 16;  // 112-127: harbour windows; cycled, they flicker
constexpr unsigned starFirst = 128, starColours = 16;    // 128-143: stars; cycled, they twinkle
constexpr unsigned moonColour = 144;
constexpr unsigned goldFirst = 200, letterRows = 18;  // 200-217: the letters, top row to bottom row
constexpr unsigned silverFirst = 218;                 // 218-235: the same ramp in silver, for {copy}
constexpr unsigned width = 320, height = 200, horizon = 128;

struct Painter {
    IndexedImage picture{width, height, std::vector<uint8_t>(width* height, 0), std::vector<Rgb8>(256)};
    uint32_t noise = 12345;

    unsigned random(unsigned range) {
        noise = noise * 1103515245u + 12345u;
        return (noise >> 16) % range;
    }
    void colour(unsigned index, double red, double green, double blue) {
        auto component = [](double v) {
            return static_cast<uint8_t>(std::lround(std::fmin(1.0, std::fmax(0.0, v)) * 63) * 4);
        };
        picture.palette[index] = Rgb8{component(red), component(green), component(blue)};
    }
    uint8_t& at(unsigned x, unsigned y) { return picture.pixels[y * width + x]; }
};

void paintPalette(Painter& p) {
    p.colour(0, 0.0, 0.0, 0.06);
    p.colour(shadowColour, 0.02, 0.02, 0.1);
    for (unsigned i = 0; i < landColours; ++i)
        p.colour(landFirst + i, 0.03 + 0.05 * i, 0.03 + 0.04 * i, 0.08 + 0.05 * i);
    for (unsigned i = 0; i < skyColours; ++i) {
        const double t = i / double(skyColours - 1);
        p.colour(skyFirst + i, 0.02 + 0.45 * t * t * t, 0.02 + 0.12 * t * t, 0.12 + 0.3 * t);
    }
    for (unsigned i = 0; i < waterColours; ++i) {
        const double wave = 0.5 + 0.5 * std::sin(i * 2 * M_PI / waterColours);
        p.colour(waterFirst + i, 0.02 + 0.1 * wave, 0.05 + 0.14 * wave, 0.16 + 0.25 * wave);
    }
    for (unsigned i = 0; i < beamColours; ++i) {
        const double glow = i == 0                           ? 1.0
                            : i == 1 || i == beamColours - 1 ? 0.45
                            : i == 2 || i == beamColours - 2 ? 0.15
                                                             : 0.0;
        p.colour(beamFirst + i, 0.05 + 0.9 * glow, 0.04 + 0.85 * glow, 0.2 + 0.6 * glow);
    }
    for (unsigned i = 0; i < lightColours; ++i) {
        const double on = (i * 7) % 5 == 0 ? 0.35 : 1.0;
        p.colour(lightFirst + i, 1.0 * on, 0.75 * on, 0.25 * on);
    }
    for (unsigned i = 0; i < starColours; ++i) {
        const double shine = 0.3 + 0.7 * (0.5 + 0.5 * std::cos(i * 2 * M_PI / starColours));
        p.colour(starFirst + i, shine, shine, shine * 0.9 + 0.1);
    }
    p.colour(moonColour, 0.95, 0.93, 0.8);
    for (unsigned i = 0; i < letterRows; ++i) {
        const double t = i / double(letterRows - 1);
        p.colour(goldFirst + i, 1.0, 0.95 - 0.45 * t, 0.6 - 0.55 * t);
        p.colour(silverFirst + i, 0.95 - 0.4 * t, 0.97 - 0.35 * t, 1.0 - 0.2 * t);
    }
}

void paintPicture(Painter& p) {
    const double lampX = 236, lampY = 58;
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            unsigned c;
            if (y < horizon) {
                c = skyFirst + y * skyColours / horizon;
                const double dx = x - lampX, dy = y - lampY;
                const double distance = std::hypot(dx, dy);
                if (distance > 5 && distance < 120 && std::fabs(dy) < 2 + distance * 0.3) {
                    const double angle = std::atan2(dy, dx) + M_PI;
                    c = beamFirst + static_cast<unsigned>(angle / (2 * M_PI) * beamColours) % beamColours;
                }
                if (std::hypot(x - 62.0, y - 30.0) < 11) c = moonColour;
            } else {
                const double ripple = std::sin(x * 0.05 + y * 0.9) * 3 + (y - horizon) * 0.8;
                c = waterFirst + static_cast<unsigned>(std::lround(ripple + 64)) % waterColours;
            }
            p.at(x, y) = static_cast<uint8_t>(c);
        }
    for (unsigned i = 0; i < 90; ++i) {
        const unsigned x = p.random(width), y = p.random(horizon - 30);
        if (p.at(x, y) < beamFirst) p.at(x, y) = static_cast<uint8_t>(starFirst + p.random(starColours));
    }
    // The headland with the lighthouse on the right, the town on the left.
    for (unsigned x = 0; x < width; ++x) {
        const double hill =
            x > 170 ? 128 - 60 * std::exp(-std::pow((x - 240.0) / 55, 2)) : 128 - 14 - 8 * std::sin(x * 0.045);
        for (unsigned y = static_cast<unsigned>(hill); y < horizon; ++y)
            p.at(x, y) =
                static_cast<uint8_t>(landFirst + std::min<unsigned>(landColours - 1, (y - unsigned(hill)) / 4));
    }
    for (unsigned y = static_cast<unsigned>(lampY) - 4; y < 74; ++y)
        for (int dx = -3; dx <= 3; ++dx) p.at(static_cast<unsigned>(lampX + dx), y) = landFirst + landColours - 1;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            if (dx * dx + dy * dy <= 9)
                p.at(static_cast<unsigned>(lampX + dx), static_cast<unsigned>(lampY - 6 + dy)) = beamFirst;
    for (unsigned window = 0; window < 40; ++window) {
        const unsigned x = 8 + p.random(150), y = 114 + p.random(12);
        const uint8_t light = static_cast<uint8_t>(lightFirst + p.random(lightColours));
        for (unsigned dy = 0; dy < 2; ++dy)
            for (unsigned dx = 0; dx < 2; ++dx) p.at(x + dx, y + dy) = light;
        // Its reflection on the water, broken by the ripples.
        for (unsigned dy = 0; dy < 14; dy += 2) p.at(x, horizon + 2 + (y - 114) / 2 + dy) = light;
    }
}

// The text-mode font doubled in width, each row one step down the gold ramp, with a shadow
// one pixel right and two down. 16 x 18 cells, 20 to a row of the sheet.
IndexedImage paintFontSheet(const Painter& p, const std::u32string& characters) {
    IndexedImage sheet{width, height, std::vector<uint8_t>(width * height, 0), p.picture.palette};
    const pc::TextFont& font = pc::textFont();
    for (size_t slot = 0; slot < characters.size(); ++slot) {
        const unsigned left = (slot % 20) * 16, top = (slot / 20) * 20;
        const uint8_t character = static_cast<uint8_t>(characters[slot]);
        for (unsigned y = 0; y < 16; ++y)
            for (unsigned x = 0; x < 16; ++x) {
                if (!(font.glyphRow(character, y) & (0x80 >> (x / 2)))) continue;
                sheet.pixels[(top + y) * width + left + x] = static_cast<uint8_t>(goldFirst + y);
                if (x + 1 < 16 && y + 2 < 18) {
                    uint8_t& shadow = sheet.pixels[(top + y + 2) * width + left + x + 1];
                    if (shadow == 0) shadow = shadowColour;
                }
            }
    }
    return sheet;
}

std::string endScreen() {
    auto colour = [](int foreground, int background, bool bright) {
        return "\x1b[0;" + std::string(bright ? "1;" : "") + std::to_string(30 + foreground) + ";" +
               std::to_string(40 + background) + "m";
    };
    std::string ans = "\x1b[2J";
    ans += colour(6, 4, true) + "\x1b[2;5H\xc9";
    for (int i = 0; i < 68; ++i) ans += "\xcd";
    ans += "\xbb";
    const char* lines[] = {
        "  retrace  -  a self-running VGA show, played on a virtual PC      ",
        "                                                                    ",
        "  You watched: Harbour Lights, the example show. Make your own:    ",
        "    retrace new myshow      retrace play myshow                    ",
        "    retrace build myshow -o MYSHOW.EXE                             ",
    };
    int row = 3;
    for (const char* line : lines) {
        std::string text = line;
        text.resize(68, ' ');
        ans += colour(6, 4, true) + "\x1b[" + std::to_string(row) + ";5H\xba" + colour(7, 4, row == 3) + text +
               colour(6, 4, true) + "\xba";
        ++row;
    }
    ans += colour(6, 4, true) + "\x1b[" + std::to_string(row) + ";5H\xc8";
    for (int i = 0; i < 68; ++i) ans += "\xcd";
    ans += "\xbc" + colour(0, 0, true) + "\x1b[" + std::to_string(row + 1) + ";7H";
    for (int i = 0; i < 68; ++i) ans += "\xdf";
    ans += colour(7, 0, false) + "\r\n\x1a";
    return ans;
}

}  // namespace

// The characters of the sheet in slot order; show.toml maps them by the same strings.
const std::u32string sheetCharacters =
    U" !\"#$%&'()*+,-./0123"
    U"456789:;<=>?@ABCDEFG"
    U"HIJKLMNOPQRSTUVWXYZ["
    U"\\]^_`abcdefghijklmno"
    U"pqrstuvwxyz{|}~";

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: paint_example FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    Painter painter;
    paintPalette(painter);
    paintPicture(painter);
    writeFileAtomically(folder / "picture.png", authoring::encodePng(painter.picture));
    std::u32string characters;
    for (char32_t c : sheetCharacters) characters += c;
    // After them, CP437 bytes for accents and symbols: äöüéèàçß♥☺♫►◄.
    for (uint8_t b : {0x84, 0x94, 0x81, 0x82, 0x8A, 0x85, 0x87, 0xE1, 0x03, 0x01, 0x0E, 0x10, 0x11})
        characters += static_cast<char32_t>(b);
    writeFileAtomically(folder / "font.png", authoring::encodePng(paintFontSheet(painter, characters)));
    writeFileAtomically(folder / "end.ans", endScreen());
    return 0;
}
