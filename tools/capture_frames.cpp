#include "capture_frames.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "authoring/indexed_image.h"
#include "capture_match.h"
#include "common/atomic_file.h"
#include "common/input_error.h"

namespace capture {

namespace fs = std::filesystem;

namespace {

constexpr size_t capturedFrameBytes = framePixels + 256 * 4;

// The scan lines a PNG's header gives for a 320-dot frame, without decoding the image: 200
// for video memory (`render --raw`), 400 for the scan-out of mode 0x13, 0 for anything else.
unsigned showFrameLines(const std::vector<uint8_t>& bytes, const fs::path& file) {
    constexpr size_t widthAt = 16, heightAt = 20;
    if (bytes.size() < heightAt + 4) throw InputError(file, "not a PNG image");
    const auto bigEndian = [&](size_t at) {
        return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
    };
    const uint32_t height = bigEndian(heightAt);
    if (bigEndian(widthAt) != frameWidth || (height != frameHeight && height != 2 * frameHeight)) return 0;
    return height;
}

}  // namespace

std::vector<RenderedFrame> readRenderedFrames(const fs::path& folder) {
    if (!fs::is_directory(folder)) throw InputError(folder, "not a folder of rendered frames");
    std::vector<RenderedFrame> frames;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != 16 || name.rfind("frame-", 0) != 0 || entry.path().extension() != ".png") continue;
        const uint64_t retrace = std::strtoull(name.c_str() + 6, nullptr, 10);
        const std::vector<uint8_t> bytes = readWholeFile(entry.path());
        const unsigned lines = showFrameLines(bytes, entry.path());
        if (lines == 0) continue;
        authoring::IndexedImage image = authoring::readPng(bytes, entry.path().string());
        // The scan-out shows each pixel row on two scan lines, which differ only where a split
        // at an even line compare falls between them. DOSBox draws the double-scanned mode
        // as its 200 rows and starts the lower part at the row boundary above: its row is
        // the pair's second scan line, whichever way the split falls.
        bool pairsDiffer = false;
        if (lines == 2 * frameHeight) {
            for (unsigned row = 0; row < frameHeight; ++row) {
                const auto first = image.pixels.begin() + row * 2 * frameWidth;
                pairsDiffer = pairsDiffer || !std::equal(first, first + frameWidth, first + frameWidth);
                std::copy_n(first + frameWidth, frameWidth, image.pixels.begin() + row * frameWidth);
            }
            image.pixels.resize(framePixels);
        }
        std::vector<uint8_t> palette;
        for (const authoring::Rgb8& colour : image.palette)
            palette.insert(palette.end(), {colour.red, colour.green, colour.blue});
        frames.push_back({retrace, frameKey(image.pixels, palette), pairsDiffer});
    }
    if (frames.empty()) throw InputError(folder, "holds no frame-NNNNNN.png of mode 0x13 (320 x 200 or 320 x 400)");
    std::sort(frames.begin(), frames.end(),
              [](const RenderedFrame& a, const RenderedFrame& b) { return a.retrace < b.retrace; });
    return frames;
}

std::vector<std::string> readCapturedFrames(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw InputError(file, "cannot open the captured frames");
    std::vector<std::string> frames;
    std::vector<uint8_t> frame(capturedFrameBytes);
    std::vector<uint8_t> palette(256 * 3);
    while (in.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(frame.size()))) {
        for (unsigned i = 0; i < 256; ++i) {
            const uint8_t* entry = frame.data() + framePixels + i * 4;
            palette[i * 3] = entry[2];
            palette[i * 3 + 1] = entry[1];
            palette[i * 3 + 2] = entry[0];
        }
        frames.push_back(frameKey(std::span(frame).first(framePixels), palette));
    }
    if (in.gcount() != 0)
        throw InputError(file, "ends in a partial frame: not 320 x 200 pal8 frames of " +
                                   std::to_string(capturedFrameBytes) + " bytes");
    return frames;
}

double parseRate(const std::string& text) {
    const size_t slash = text.find('/');
    char* end = nullptr;
    const double numerator = std::strtod(text.c_str(), &end);
    double denominator = 1;
    if (slash != std::string::npos && end == text.c_str() + slash)
        denominator = std::strtod(text.c_str() + slash + 1, &end);
    if (*end != '\0' || !(numerator > 0) || !(denominator > 0))
        throw InputError("the rate '" + text + "' is not a positive number or fraction");
    return numerator / denominator;
}

}  // namespace capture
