// The sixel and kitty graphics encodings of a picture.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <unordered_map>

#include "common/base64.h"
#include "frontend/terminal_painter.h"

namespace frontend {

namespace {

constexpr size_t kittyChunk = 4096;

void appendRun(std::string& out, char sixel, unsigned count) {
    if (count > 3) {
        out += '!';
        out += std::to_string(count);
        out += sixel;
    } else {
        out.append(count, sixel);
    }
}

}  // namespace

// Nearest pixels scaled to width x height; a register per colour (the picture has at most
// the DAC's 256), each band of six rows drawn colour by colour.
void appendSixel(const display::Frame& frame, unsigned width, unsigned height, std::string& out) {
    if (frame.width() == 0 || width == 0 || height == 0) return;
    const unsigned imageWidth = frame.width(), imageHeight = frame.pixelRows();
    std::vector<uint8_t> indices(size_t(width) * height);
    std::unordered_map<uint32_t, uint8_t> registers;
    std::vector<uint32_t> colours;
    for (unsigned y = 0; y < height; ++y) {
        const uint32_t* row = frame.pixelRow(static_cast<unsigned>(size_t(y) * imageHeight / height)).data();
        for (unsigned x = 0; x < width; ++x) {
            const uint32_t colour = row[size_t(x) * imageWidth / width];
            auto [entry, fresh] = registers.emplace(colour, static_cast<uint8_t>(colours.size()));
            if (fresh) {
                if (colours.size() == 256)
                    entry->second = 255;
                else
                    colours.push_back(colour);
            }
            indices[size_t(y) * width + x] = entry->second;
        }
    }
    out += "\x1bP0;1;0q\"1;1;" + std::to_string(width) + ";" + std::to_string(height);
    for (size_t i = 0; i < colours.size(); ++i) {
        const auto percent = [](uint32_t component) { return std::to_string((component * 100 + 127) / 255); };
        out += "#" + std::to_string(i) + ";2;" + percent(colours[i] >> 16 & 0xFF) + ";" +
               percent(colours[i] >> 8 & 0xFF) + ";" + percent(colours[i] & 0xFF);
    }
    std::vector<uint8_t> bits(width);
    std::array<bool, 256> used{};
    for (unsigned band = 0; band < height; band += 6) {
        const unsigned bandRows = std::min(6u, height - band);
        used.fill(false);
        for (unsigned y = 0; y < bandRows; ++y)
            for (unsigned x = 0; x < width; ++x) used[indices[size_t(band + y) * width + x]] = true;
        bool first = true;
        for (size_t colour = 0; colour < colours.size(); ++colour) {
            if (!used[colour]) continue;
            std::fill(bits.begin(), bits.end(), 0);
            for (unsigned y = 0; y < bandRows; ++y)
                for (unsigned x = 0; x < width; ++x)
                    if (indices[size_t(band + y) * width + x] == colour) bits[x] |= 1 << y;
            if (!first) out += '$';
            first = false;
            out += "#" + std::to_string(colour);
            for (unsigned x = 0; x < width;) {
                unsigned end = x;
                while (end < width && bits[end] == bits[x]) ++end;
                appendRun(out, static_cast<char>('?' + bits[x]), end - x);
                x = end;
            }
        }
        out += '-';
    }
    out += "\x1b\\";
}

// RGB, deflated, in base64 chunks; the terminal scales it to the cells given. Sent again
// under the same image and placement numbers, it replaces the last frame in place.
void appendKittyImage(const display::Frame& frame, unsigned columns, unsigned rows, std::string& out) {
    if (frame.width() == 0 || columns == 0 || rows == 0) return;
    std::vector<uint8_t> rgb(size_t(frame.width()) * frame.pixelRows() * 3);
    uint8_t* to = rgb.data();
    for (unsigned y = 0; y < frame.pixelRows(); ++y)
        for (const uint32_t pixel : frame.pixelRow(y)) {
            *to++ = pixel >> 16 & 0xFF;
            *to++ = pixel >> 8 & 0xFF;
            *to++ = pixel & 0xFF;
        }
    uLongf packedSize = compressBound(rgb.size());
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, rgb.data(), rgb.size(), Z_BEST_SPEED) != Z_OK) return;
    const std::string payload = common::base64(std::span(packed.data(), packedSize));
    for (size_t at = 0; at < payload.size() || at == 0; at += kittyChunk) {
        const bool last = at + kittyChunk >= payload.size();
        out += "\x1b_G";
        if (at == 0)
            out += "a=T,f=24,o=z,i=1,p=1,q=2,C=1,s=" + std::to_string(frame.width()) +
                   ",v=" + std::to_string(frame.pixelRows()) + ",c=" + std::to_string(columns) +
                   ",r=" + std::to_string(rows) + ",";
        out += last ? "m=0;" : "m=1;";
        out.append(payload, at, kittyChunk);
        out += "\x1b\\";
    }
}

}  // namespace frontend
