#include "authoring/show_check.h"

#include <cstddef>
#include <cstdio>
#include <utility>

#include "common/hex_text.h"
#include "show/effect_table.h"

namespace authoring {

namespace {

#define RETRACE_WHERE(field) (std::string(#field) + " (" + hexNumber(offsetof(ShowData, field), 4) + ")")

std::string entry(const char* field, size_t offset, size_t index) {
    return std::string(field) + "[" + std::to_string(index) + "] (" + hexNumber(static_cast<unsigned>(offset), 4) + ")";
}

std::string andMore(size_t count) {
    return count > 1 ? " (and " + std::to_string(count - 1) + " more)" : "";
}

// "1 (OpenCut), 2 (OpenFade), 3 (OpenTiles) or 4 (OpenSlide)"
std::string effectChoices(EffectLabels table) {
    std::string choices;
    for (const EffectLabel& effect : table) {
        if (!choices.empty()) choices += &effect == table.end() - 1 ? " or " : ", ";
        choices += std::to_string(effect.code) + " (" + effect.routine + ")";
    }
    return choices;
}

void checkEffect(EffectLabels table, uint8_t code, std::string where, std::vector<Finding>& out) {
    if (!table.find(code))
        out.push_back(
            {std::move(where), std::to_string(code) + " selects no effect; it must be " + effectChoices(table)});
}

void checkEffects(const ShowData& d, std::vector<Finding>& out) {
    checkEffect(preEffectLabels, d.preEffect, RETRACE_WHERE(preEffect), out);
    checkEffect(openEffectLabels, d.openEffect, RETRACE_WHERE(openEffect), out);
    checkEffect(closeEffectLabels, d.closeEffect, RETRACE_WHERE(closeEffect), out);
    const unsigned in = d.slideInStep, outStep = d.slideOutStep;
    if (in == 0 || 400 % in != 0)
        out.push_back({RETRACE_WHERE(slideInStep),
                       std::to_string(in) + " must be non-zero and divide 400, or the opening slide never ends"});
    if (outStep == 0 || outStep > 32767)
        out.push_back({RETRACE_WHERE(slideOutStep),
                       std::to_string(outStep) + " must be 1-32767, or the closing slide never ends"});
}

bool checkGeometry(const ShowData& d, std::vector<Finding>& out) {
    const unsigned height = d.glyphHeight, width = d.glyphWidth, path = d.pathWidth;
    const size_t before = out.size();
    if (height < 1 || height > rowStepCount)
        out.push_back({RETRACE_WHERE(glyphHeight), std::to_string(height) + " must be 1-50 (rowSteps has 50 entries)"});
    if (width < 1 || width > 255) out.push_back({RETRACE_WHERE(glyphWidth), std::to_string(width) + " must be 1-255"});
    if (path < 1) out.push_back({RETRACE_WHERE(pathWidth), "0: the band needs at least one column"});
    if (path > maxPathWidth)
        out.push_back({RETRACE_WHERE(pathWidth), std::to_string(path) +
                                                     " columns run pathColumns past ShowData's end; at most " +
                                                     std::to_string(maxPathWidth)});
    const unsigned long used = (unsigned long)(path + width) * height;
    if (used > scrollBufferBytes)
        out.push_back({RETRACE_WHERE(pathWidth), "(pathWidth " + std::to_string(path) + " + glyphWidth " +
                                                     std::to_string(width) + ") x glyphHeight " +
                                                     std::to_string(height) + " = " + std::to_string(used) +
                                                     " bytes do not fit the 32000 of scrollBuffer"});
    return out.size() == before;
}

void checkGlyphs(const ShowData& d, std::vector<Finding>& out) {
    size_t bad = 0, first = 0;
    for (size_t b = 0; b < 256; ++b) {
        const unsigned long last =
            (unsigned long)d.glyphOffsets[b] + screenWidth * (d.glyphHeight - 1ul) + d.glyphWidth;
        if (last > screenBytes && bad++ == 0) first = b;
    }
    if (bad) {
        const unsigned offset = d.glyphOffsets[first];
        out.push_back({entry("glyphOffsets", offsetof(ShowData, glyphOffsets) + 2 * first, first),
                       "the glyph at (" + std::to_string(offset % screenWidth) + ", " +
                           std::to_string(offset / screenWidth) + ") runs past the end of the 320 x 200 font sheet" +
                           andMore(bad)});
    }
}

void checkBand(const ShowData& d, std::vector<Finding>& out) {
    size_t bad = 0;
    std::string first;
    unsigned firstPixel = 0;
    uint16_t origin = 0;
    for (unsigned row = 0; row < d.glyphHeight; ++row) {
        origin = static_cast<uint16_t>(origin + d.rowSteps[row]);
        for (unsigned column = 0; column < d.pathWidth; ++column) {
            const uint16_t pixel = static_cast<uint16_t>(d.pathColumns[column] + origin);
            if (pixel >= screenBytes && bad++ == 0) {
                first = entry("pathColumns", offsetof(ShowData, pathColumns) + 2 * column, column) + ", band row " +
                        std::to_string(row);
                firstPixel = pixel;
            }
        }
    }
    if (bad)
        out.push_back({first, "the band pixel at screen offset " + std::to_string(firstPixel) +
                                  " lies outside the 64000-byte screen" +
                                  (bad > 1 ? " (" + std::to_string(bad) + " band pixels in all)" : std::string())});
}

void checkMessageAndEnd(const ShowData& d, std::vector<Finding>& out) {
    if (d.endScreenLength > endScreenBytes)
        out.push_back({RETRACE_WHERE(endScreenLength),
                       std::to_string(d.endScreenLength) + " is more than the 4000 bytes of endScreen"});
    bool dollar = false;
    for (uint8_t b : d.exitMessage) dollar = dollar || b == '$';
    if (!dollar)
        out.push_back({RETRACE_WHERE(exitMessage), "no \"$\" within its 50 bytes: DOS would print on past its end"});
}

void checkTiles(const uint8_t* order, const char* field, size_t offset, std::vector<Finding>& out) {
    size_t bad = 0, first = 0;
    for (size_t i = 0; i < tileCount; ++i)
        if ((order[i] >> 4) > 9 && bad++ == 0) first = i;
    if (bad)
        out.push_back({entry(field, offset + first, first), hexNumber(order[first], 2) + " names tile row " +
                                                                std::to_string(order[first] >> 4) +
                                                                "; the rows are 0-9" + andMore(bad)});
}

void checkStartValues(const showfile::ShowImage& show, std::vector<Finding>& out) {
    const ShowData& d = show.data();
    if (d.scriptPos != scriptStartPos)
        out.push_back({RETRACE_WHERE(scriptPos), hexNumber(d.scriptPos, 4) + " must start at 0xFFFF"});
    if (d.cycleTop != noCycle)
        out.push_back({RETRACE_WHERE(cycleTop), hexNumber(d.cycleTop, 4) + " must start at 0xFFFF (no cycle)"});
    if (d.fadeOutSteps != 64)
        out.push_back({RETRACE_WHERE(fadeOutSteps), std::to_string(d.fadeOutSteps) + " must start at 64"});
    if (d.fadeInSteps != 64)
        out.push_back({RETRACE_WHERE(fadeInSteps), std::to_string(d.fadeInSteps) + " must start at 64"});
    size_t dirty = 0, first = 0;
    for (size_t i = 0; i < scrollBufferBytes; ++i)
        if (d.scrollBuffer[i] != 0 && dirty++ == 0) first = i;
    if (dirty)
        out.push_back(
            {entry("scrollBuffer", offsetof(ShowData, scrollBuffer) + first, first),
             "holds " + std::to_string(d.scrollBuffer[first]) + "; the band must start all colour 0" + andMore(dirty)});
    for (size_t i = 0; i < paletteBytes; ++i)
        if (show.picture().pictureDac[i] > 63) {
            out.push_back(
                {"pictureDac entry " + std::to_string(i / 3) + " (PictureBlock " +
                     hexNumber(static_cast<unsigned>(6 + i), 4) + ")",
                 std::to_string(show.picture().pictureDac[i]) + " is more than the DAC's 6 bits hold (0-63)"});
            break;
        }
}

}  // namespace

ScriptSetting scriptSetting(const ShowData& d) {
    ScriptSetting setting;
    setting.startSpeed = d.scrollSpeed;
    setting.glyphWidth = d.glyphWidth;
    setting.usedLength = static_cast<uint32_t>((uint32_t{d.pathWidth} + d.glyphWidth) * d.glyphHeight);
    return setting;
}

std::vector<Finding> checkShow(const showfile::ShowImage& show) {
    const ShowData& d = show.data();
    std::vector<Finding> out;
    checkEffects(d, out);
    const bool geometry = checkGeometry(d, out);
    if (geometry) {
        checkGlyphs(d, out);
        checkBand(d, out);
    }
    ScriptSetting setting = scriptSetting(d);
    // With the band's size broken its speed limit means nothing; the script's own faults still do.
    if (!geometry) {
        setting.usedLength = scrollBufferBytes;
        setting.glyphWidth = 1;
    }
    if (const auto fault = followScript(d.scrollScript, setting))
        out.push_back({fault->index < scriptBytes
                           ? entry("scrollScript", offsetof(ShowData, scrollScript) + fault->index, fault->index)
                           : RETRACE_WHERE(scrollScript),
                       fault->message});
    checkMessageAndEnd(d, out);
    checkTiles(d.openTileOrder, "openTileOrder", offsetof(ShowData, openTileOrder), out);
    checkTiles(d.closeTileOrder, "closeTileOrder", offsetof(ShowData, closeTileOrder), out);
    checkStartValues(show, out);
    return out;
}

}  // namespace authoring
