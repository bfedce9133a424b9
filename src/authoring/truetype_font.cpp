#include "authoring/truetype_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "common/cp437.h"
#include "common/input_error.h"
#include "show/show_data.h"

namespace authoring {

namespace {

struct FreeType {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~FreeType() {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

Rgb8 mix(Rgb8 from, Rgb8 to, double t) {
    auto one = [t](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a + (b - a) * t + 0.5); };
    return {one(from.red, to.red), one(from.green, to.green), one(from.blue, to.blue)};
}

std::u32string defaultCharacters() {
    std::u32string text;
    for (char32_t c = 0x20; c < 0x7F; ++c) text += c;
    for (unsigned b = 0x80; b < 0x100; ++b) text += cp437::toUnicode(static_cast<uint8_t>(b));
    return text;
}

// As Unicode writes it: U+0020, U+1F600.
std::string codePointName(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// FreeType's face for the font at the style's size.
void openFace(FreeType& ft, std::span<const uint8_t> bytes, const std::string& name, const FontStyle& style) {
    if (FT_Init_FreeType(&ft.library)) throw InputError(name, "cannot set up FreeType");
    if (FT_New_Memory_Face(ft.library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &ft.face))
        throw InputError(name, "not a font FreeType reads (TrueType or OpenType)");
    if (FT_Set_Pixel_Sizes(ft.face, 0, style.size))
        throw InputError(name, "the font has no size of " + std::to_string(style.size) + " pixels");
}

// Every glyph takes a cell of one width. The widest advance would space a proportional
// font's letters out ("F A S T E R"); the median one keeps the text's rhythm, and the few
// wider letters lose an edge column or two. Rounded up to a multiple of the speed, so that
// the scroller feeds a glyph exactly as it is wide.
unsigned medianCellWidth(FT_Face face, const FontStyle& style) {
    unsigned width = 0;
    std::vector<unsigned> advances;
    for (char32_t c = 0x21; c < 0x7F; ++c)
        if (FT_Get_Char_Index(face, c) && !FT_Load_Char(face, c, FT_LOAD_DEFAULT))
            advances.push_back(static_cast<unsigned>(std::max<FT_Pos>(0, (face->glyph->advance.x + 32) >> 6)));
    if (!advances.empty()) {
        std::nth_element(advances.begin(), advances.begin() + advances.size() / 2, advances.end());
        width = advances[advances.size() / 2];
    }
    if (style.outline || style.shadow) width += 1;
    const unsigned step = std::max(1u, style.speed);
    return std::max(step, (width + step - 1) / step * step);
}

struct CellSize {
    unsigned width = 0;
    unsigned height = 0;
};

// The glyphs' cell: as the style gives it, or from the font's line and advances.
CellSize cellSize(FT_Face face, int ascender, int descender, const std::string& name, const FontStyle& style) {
    CellSize cell{style.glyphWidth, style.glyphHeight};
    // A broken font's metrics can give a line of no height or less: said as it is, not as
    // an unsigned number near 2^32.
    const int lineHeight = ascender - descender;
    if (cell.height == 0 && lineHeight < 1)
        throw InputError(name, "at size " + std::to_string(style.size) + " the font's ascender (" +
                                   std::to_string(ascender) + ") and descender (" + std::to_string(descender) +
                                   ") give a line " + std::to_string(lineHeight) +
                                   " pixels high; give glyph_height for the rows of a glyph");
    if (cell.height == 0) cell.height = static_cast<unsigned>(lineHeight);
    if (cell.width == 0) cell.width = medianCellWidth(face, style);
    if (cell.height < 1 || cell.height > rowStepCount)
        throw InputError(name, "at size " + std::to_string(style.size) + " a line is " + std::to_string(cell.height) +
                                   " pixels high; a glyph is 1-50 rows: give a smaller size or glyph_height");
    if (cell.width < 1 || cell.width > screenWidth)
        throw InputError(name, "glyphs " + std::to_string(cell.width) + " pixels wide do not fit the sheet");
    return cell;
}

// The sheet's entries: the background, the ramp of the ink and the outline or shadow, and
// a sheet of background only.
void startSheet(RenderedFont& out, const std::string& name, const FontStyle& style) {
    const unsigned extra = style.outline || style.shadow ? 1 : 0;
    const unsigned last = style.first + style.levels + extra;
    if (last >= paletteEntries)
        throw InputError(name, "the font's entries " + std::to_string(style.first) + "-" + std::to_string(last) +
                                   " run past colour 255");
    for (unsigned i = style.first; i <= last; ++i) out.entries.set(i);
    out.sheet.width = screenWidth;
    out.sheet.height = screenHeight;
    out.sheet.pixels.assign(screenBytes, static_cast<uint8_t>(style.first));
    out.sheet.palette.assign(last + 1, Rgb8{});
    out.sheet.palette[style.first] = style.background;
    const unsigned levels = std::max(1u, style.levels);
    for (unsigned k = 0; k < levels; ++k)
        out.sheet.palette[style.first + 1 + k] =
            style.gradient ? mix(style.ink, *style.gradient, levels > 1 ? double(k) / (levels - 1) : 0.0)
                           : mix(style.background, style.ink, double(k + 1) / levels);
    if (extra) out.sheet.palette[last] = style.outline ? *style.outline : *style.shadow;
}

// The sheet's cells in reading order, but for those that reach its last 11 bytes: those are
// the first of ShowData, which hold 0, so no glyph goes there.
class SheetCells {
public:
    explicit SheetCells(CellSize size)
        : size_(size), across_(screenWidth / size.width), all_(across_ * (screenHeight / size.height)) {}

    unsigned usable() const {
        unsigned count = 0;
        for (unsigned n = 0; n < all_; ++n) count += clearOfShowData(n) ? 1 : 0;
        return count;
    }
    // The next usable cell from `cell` on, or none.
    std::optional<unsigned> nextFrom(unsigned cell) const {
        while (cell < all_ && !clearOfShowData(cell)) ++cell;
        if (cell == all_) return std::nullopt;
        return cell;
    }
    unsigned x(unsigned cell) const { return (cell % across_) * size_.width; }
    unsigned y(unsigned cell) const { return (cell / across_) * size_.height; }

private:
    static constexpr unsigned sharedFrom = screenWidth - 11;
    bool clearOfShowData(unsigned n) const {
        return (n / across_ + 1) * size_.height < screenHeight || (n % across_ + 1) * size_.width <= sharedFrom;
    }

    CellSize size_;
    unsigned across_;
    unsigned all_;
};

// The glyph FreeType drew, centred on its advance in a cell, as coverage 0-255 a pixel.
void placeCoverage(const FT_GlyphSlot slot, CellSize cell, int ascender, std::vector<uint8_t>& coverage) {
    const FT_Bitmap& bitmap = slot->bitmap;
    std::fill(coverage.begin(), coverage.end(), 0);
    const int advance = static_cast<int>((slot->advance.x + 32) >> 6);
    const int left = (static_cast<int>(cell.width) - advance) / 2 + slot->bitmap_left;
    const int top = ascender - slot->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row)
        for (unsigned column = 0; column < bitmap.width; ++column) {
            const int x = left + static_cast<int>(column), y = top + static_cast<int>(row);
            if (x < 0 || y < 0 || x >= int(cell.width) || y >= int(cell.height)) continue;
            coverage[size_t(y) * cell.width + x] = bitmap.buffer[row * bitmap.pitch + column];
        }
}

// A cell's pixels from the coverage: a level of the ramp (or the gradient's row), and the
// outline or shadow around the ink where the glyph leaves the background.
void paintCell(IndexedImage& sheet, unsigned cellX, unsigned cellY, CellSize cell, const std::vector<uint8_t>& coverage,
               const FontStyle& style) {
    const unsigned levels = std::max(1u, style.levels);
    const bool extra = style.outline || style.shadow;
    auto ink = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < int(cell.width) && y < int(cell.height) &&
               coverage[size_t(y) * cell.width + x] >= 128;
    };
    for (unsigned y = 0; y < cell.height; ++y)
        for (unsigned x = 0; x < cell.width; ++x) {
            const unsigned c8 = coverage[size_t{y} * cell.width + x];
            unsigned level =
                style.gradient ? (c8 >= 128 ? 1 + y * levels / cell.height : 0) : (c8 * levels + 127) / 255;
            if (level == 0 && extra) {
                bool edge = false;
                if (style.shadow) edge = ink(int(x) - 1, int(y) - 1);
                for (int dy = -1; style.outline && dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) edge = edge || ink(int(x) + dx, int(y) + dy);
                if (edge) level = levels + 1;
            }
            sheet.pixels[size_t{cellY + y} * screenWidth + cellX + x] = static_cast<uint8_t>(style.first + level);
        }
}

// Every byte without a character shows the space, or the first cell when there is none.
void settleUnplaced(RenderedFont& out, const std::array<bool, 256>& placed) {
    const uint16_t fallback = placed[' '] ? out.offsets[' '] : 0;
    for (unsigned b = 0; b < 256; ++b) {
        if (!placed[b]) out.offsets[b] = fallback;
        out.placed[b] = placed[b];
    }
}

}  // namespace

RenderedFont renderFont(std::span<const uint8_t> bytes, const std::string& name, const FontStyle& style) {
    FreeType ft;
    openFace(ft, bytes, name, style);
    const bool defaults = style.characters.empty();
    const std::u32string characters = defaults ? style.scriptCharacters + defaultCharacters() : style.characters;
    const int ascender = static_cast<int>(ft.face->size->metrics.ascender >> 6);
    const int descender = static_cast<int>(ft.face->size->metrics.descender >> 6);
    const CellSize size = cellSize(ft.face, ascender, descender, name, style);

    RenderedFont out;
    out.glyphWidth = size.width;
    out.glyphHeight = size.height;
    startSheet(out, name, style);
    const SheetCells cells(size);
    unsigned cell = 0;
    std::array<bool, 256> placed{};
    std::vector<uint8_t> coverage(size_t{size.width} * size.height);
    for (char32_t c : characters) {
        const std::optional<uint8_t> b = cp437::fromUnicode(c);
        if (!b || placed[*b]) continue;
        const FT_UInt index = FT_Get_Char_Index(ft.face, c);
        if (index == 0 && c != ' ') continue;  // the font has no glyph for it
        const std::optional<unsigned> free = cells.nextFrom(cell);
        if (!free) {
            if (defaults) break;
            throw InputError(name, std::to_string(characters.size()) + " characters do not fit the sheet: " +
                                       std::to_string(cells.usable()) + " cells of " + std::to_string(size.width) +
                                       " x " + std::to_string(size.height) + " pixels");
        }
        cell = *free;
        if (FT_Load_Glyph(ft.face, index, FT_LOAD_DEFAULT) || FT_Render_Glyph(ft.face->glyph, FT_RENDER_MODE_NORMAL))
            throw InputError(name, "FreeType cannot draw the character " + codePointName(c));
        placeCoverage(ft.face->glyph, size, ascender, coverage);
        paintCell(out.sheet, cells.x(cell), cells.y(cell), size, coverage, style);
        out.offsets[*b] = static_cast<uint16_t>(cells.y(cell) * screenWidth + cells.x(cell));
        placed[*b] = true;
        ++cell;
    }
    std::fill(out.sheet.pixels.end() - 11, out.sheet.pixels.end(), 0);
    settleUnplaced(out, placed);
    // The script's characters go first onto a sheet of the default characters: one left
    // out found every cell taken by the script's others.
    for (char32_t c : defaults ? style.scriptCharacters : std::u32string())
        if (const std::optional<uint8_t> b = cp437::fromUnicode(c); b && !placed[*b] && FT_Get_Char_Index(ft.face, c))
            out.noRoom.set(*b);
    return out;
}

}  // namespace authoring
