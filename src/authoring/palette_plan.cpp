#include "authoring/palette_plan.h"

#include "showfile/script_walk.h"

namespace authoring {

void PalettePlan::claim(std::string what, unsigned first, unsigned end) {
    PaletteEntries entries;
    for (unsigned i = first; i < end && i < paletteEntries; ++i) entries.set(i);
    claims.push_back({std::move(what), entries});
}

PaletteEntries PalettePlan::claimed() const {
    PaletteEntries all;
    for (const PaletteClaim& c : claims) all |= c.entries;
    return all;
}

std::string entryRanges(const PaletteEntries& entries) {
    std::string text;
    for (unsigned i = 0; i < paletteEntries; ++i) {
        if (!entries[i]) continue;
        unsigned last = i;
        while (last + 1 < paletteEntries && entries[last + 1]) ++last;
        text += (text.empty() ? "" : ", ") + std::to_string(i) + (last > i ? "-" + std::to_string(last) : "");
        i = last;
    }
    return text.empty() ? "none" : text;
}

namespace {

std::string counted(const PaletteEntries& entries) {
    const size_t n = entries.count();
    return std::to_string(n) + (n == 1 ? " entry" : " entries");
}

}  // namespace

std::vector<std::string> PalettePlan::describe() const {
    std::vector<std::string> lines;
    for (const PaletteClaim& c : claims)
        lines.push_back("  " + c.what + ": " + counted(c.entries) + ", " + entryRanges(c.entries));
    if (!picture.empty())
        lines.push_back("  " + picture + ": " + counted(pictureEntries) + ", " + entryRanges(pictureEntries));
    return lines;
}

std::string PalettePlan::summary() const {
    std::string text;
    for (const PaletteClaim& c : claims)
        text += (text.empty() ? "" : "; ") + c.what + " takes " + std::to_string(c.entries.count()) + " (" +
                entryRanges(c.entries) + ")";
    return text;
}

PalettePlan planOfShow(const FontSheet& sheet, const ShowData& data, const PictureBlock& picture) {
    PalettePlan plan;
    PaletteEntries font, pictureEntries;
    for (size_t i = 0; i < screenBytes; ++i) {
        font.set(sheet.pixels[i]);
        pictureEntries.set(picture.picturePixels[i]);
    }
    plan.claims.push_back({"the font sheet", font});
    claimScriptRanges(plan, std::span<const uint8_t>(data.scrollScript, scriptBytes),
                      [](size_t index) { return "scrollScript[" + std::to_string(index) + "]"; });
    plan.picture = "the picture";
    plan.pictureEntries = pictureEntries;
    return plan;
}

void claimScriptRanges(PalettePlan& plan, std::span<const uint8_t> script,
                       const std::function<std::string(size_t)>& where) {
    const size_t pass = showfile::scriptPassLength(script);
    for (size_t at = 0; at < pass; at = showfile::nextScriptRead(script, at)) {
        if (!showfile::takesNumbers(script[at]) || at + 3 >= script.size()) continue;
        const unsigned a = script[at + 1], b = script[at + 2], c = script[at + 3];
        if (a >= b) continue;
        const std::string numbers = std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
        if (script[at] == CyclePush) {
            plan.claim("{cycle " + numbers + "} at " + where(at), a, b);
        } else {
            plan.claim("{copy " + numbers + "} at " + where(at) + ", its source", a, b);
            plan.claim("{copy " + numbers + "} at " + where(at) + ", its destination", c, c + (b - a));
        }
    }
}

}  // namespace authoring
