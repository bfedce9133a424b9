#pragma once
// Frame-by-frame records of a show's run, for the scroller and palette tests. With the
// BIOS DAC load free of cost, the opening passes no retrace, and frame f (counted from 0)
// waits at retrace f + 1; a record is taken there, inside the frame's retrace wait.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "show_fixture.h"

namespace fixture {

struct FrameRecord {
    // After the frame's feed and shift.
    uint16_t scriptPos = 0;
    uint16_t scrollSpeed = 0;
    uint8_t feedCount = 0;
    uint16_t cycleTop = 0;
    std::vector<uint8_t> scrollBuffer;
    // After the previous frame's tick.
    std::array<uint8_t, paletteBytes> cyclePalette{};
    // What the previous frame uploaded, changed by this frame's codes that write at once.
    std::array<uint8_t, paletteBytes> dac{};
    // What the previous frame drew; kept only when asked for.
    std::vector<uint8_t> screen;
};

struct FrameOptions {
    bool keepScreens = false;
    // Called after the record of each frame is taken, still inside its retrace wait.
    std::function<void(pc::VirtualPc&, size_t frame)> onFrame;
};

inline std::vector<FrameRecord> recordFrames(const showfile::ShowImage& show, size_t frames,
                                             FrameOptions frameOptions = {}) {
    std::vector<FrameRecord> records;
    RunOptions options;
    options.maxRetraces = frames;
    options.settings.biosCosts.dacBlockNanosecondsPerEntry = 0;
    options.onRetrace = [&](pc::VirtualPc& pc, const pc::ScanOutImage&) {
        const ShowData& d = liveShowData(pc);
        FrameRecord& r = records.emplace_back();
        r.scriptPos = d.scriptPos;
        r.scrollSpeed = d.scrollSpeed;
        r.feedCount = d.feedCount;
        r.cycleTop = d.cycleTop;
        r.scrollBuffer.assign(d.scrollBuffer, d.scrollBuffer + scrollBufferBytes);
        std::copy(d.cyclePalette, d.cyclePalette + paletteBytes, r.cyclePalette.begin());
        r.dac = pc.vga().dac.entries;
        if (frameOptions.keepScreens) {
            const uint8_t* screen = pc.memory().at(pc::frameMemoryLinear);
            r.screen.assign(screen, screen + screenBytes);
        }
        if (frameOptions.onFrame) frameOptions.onFrame(pc, records.size() - 1);
    };
    runShow(show, options);
    return records;
}

}  // namespace fixture

namespace fixture {

// The plain show with a glyph sheet of non-zero pixels, no two neighbours alike, and a
// glyph rectangle of its own for every byte value, all inside the sheet.
inline showfile::ShowImage patternedShow() {
    showfile::ShowImage show = plainShow();
    for (unsigned i = 0; i < screenBytes; ++i)
        show.fontSheet().pixels[i] = static_cast<uint8_t>(1 + (i * 7 + i / screenWidth * 3) % 255);
    ShowData& d = show.data();
    for (unsigned b = 0; b < 256; ++b)
        d.glyphOffsets[b] = static_cast<uint16_t>((b / 16) * 10 * screenWidth + (b % 16) * 18);
    return show;
}

// The band row r, column c of a scrollBuffer record.
inline uint8_t bandByte(const ShowData& d, const std::vector<uint8_t>& buffer, unsigned row, unsigned column) {
    return buffer[row * (unsigned{d.pathWidth} + d.glyphWidth) + column];
}

// The DAC or a Palette with colours first to first + colours - 1 rotated by steps.
inline std::array<uint8_t, paletteBytes> rotated(const Palette picture, unsigned first, unsigned colours,
                                                 unsigned steps) {
    std::array<uint8_t, paletteBytes> out;
    std::copy(picture, picture + paletteBytes, out.begin());
    for (unsigned k = 0; k < colours; ++k)
        for (unsigned c = 0; c < 3; ++c) out[(first + k) * 3 + c] = picture[(first + (k + steps) % colours) * 3 + c];
    return out;
}

}  // namespace fixture
