// The formats DOS paint programs wrote: 256-colour PCX, 8-bit BMP and IFF PBM/ILBM.
#include <cstdio>

#include "authoring/indexed_image.h"
#include "common/byte_order.h"
#include "common/input_error.h"

namespace authoring {

namespace {

constexpr unsigned largestSide = 4096;

uint16_t bigWord(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}
uint32_t bigLong(std::span<const uint8_t> b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

void checkSize(unsigned width, unsigned height, const std::string& name) {
    if (width == 0 || height == 0 || width > largestSide || height > largestSide)
        throw InputError(
            name, "the header gives an image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
}

}  // namespace

IndexedFormat indexedFormatOf(std::span<const uint8_t> bytes) {
    if (bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' && bytes[3] == 'G')
        return IndexedFormat::Png;
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return IndexedFormat::Bmp;
    if (bytes.size() >= 4 && bytes[0] == 'F' && bytes[1] == 'O' && bytes[2] == 'R' && bytes[3] == 'M')
        return IndexedFormat::Iff;
    if (bytes.size() >= 1 && bytes[0] == 0x0A) return IndexedFormat::Pcx;
    return IndexedFormat::None;
}

IndexedImage readIndexedImage(std::span<const uint8_t> bytes, const std::string& name) {
    switch (indexedFormatOf(bytes)) {
        case IndexedFormat::Png:
            return readPng(bytes, name);
        case IndexedFormat::Bmp:
            return readBmp(bytes, name);
        case IndexedFormat::Iff:
            return readIff(bytes, name);
        case IndexedFormat::Pcx:
            return readPcx(bytes, name);
        case IndexedFormat::None:
            break;
    }
    throw InputError(name, "not a picture this tool reads: indexed PNG, 256-colour PCX, 8-bit BMP or IFF PBM/ILBM");
}

IndexedImage readPcx(std::span<const uint8_t> bytes, const std::string& name) {
    if (bytes.size() < 128 + 769) throw InputError(name, "too short for a 256-colour PCX file");
    const unsigned bitsPerPixel = bytes[3], planes = bytes[65];
    if (bitsPerPixel != 8 || planes != 1)
        throw InputError(name, "a PCX image of " + std::to_string(planes) + " plane(s) of " +
                                   std::to_string(bitsPerPixel) +
                                   " bits; only 256-colour PCX (1 plane of 8 bits) is read");
    const unsigned width = littleWord(bytes, 8) - littleWord(bytes, 4) + 1u;
    const unsigned height = littleWord(bytes, 10) - littleWord(bytes, 6) + 1u;
    const unsigned bytesPerLine = littleWord(bytes, 66);
    checkSize(width, height, name);
    if (bytesPerLine < width) throw InputError(name, "bytesPerLine is shorter than the image is wide");
    const size_t paletteAt = bytes.size() - 769;
    if (bytes[paletteAt] != 0x0C) throw InputError(name, "no 256-colour palette (0x0C and 768 bytes) at the end");
    IndexedImage image;
    image.width = width;
    image.height = height;
    for (unsigned i = 0; i < 256; ++i)
        image.palette.push_back(
            Rgb8{bytes[paletteAt + 1 + 3 * i], bytes[paletteAt + 2 + 3 * i], bytes[paletteAt + 3 + 3 * i]});
    image.pixels.resize(size_t{width} * height);
    size_t at = 128;
    std::vector<uint8_t> line(bytesPerLine);
    for (unsigned y = 0; y < height; ++y) {
        // Runs may cross line ends in files from some writers, so decode as one stream.
        for (unsigned x = 0; x < bytesPerLine;) {
            if (at >= paletteAt) throw InputError(name, "the picture data ends in row " + std::to_string(y));
            uint8_t value = bytes[at++];
            unsigned count = 1;
            if ((value & 0xC0) == 0xC0) {
                count = value & 0x3F;
                if (at >= paletteAt) throw InputError(name, "the picture data ends in row " + std::to_string(y));
                value = bytes[at++];
            }
            for (unsigned i = 0; i < count && x < bytesPerLine; ++i) line[x++] = value;
        }
        std::copy(line.begin(), line.begin() + width, image.pixels.begin() + size_t{y} * width);
    }
    return image;
}

IndexedImage readBmp(std::span<const uint8_t> bytes, const std::string& name) {
    if (bytes.size() < 54) throw InputError(name, "too short for a BMP file");
    const uint32_t dataAt = littleLong(bytes, 10);
    const uint32_t infoBytes = littleLong(bytes, 14);
    if (infoBytes < 40) throw InputError(name, "an old OS/2 BMP header; save it as a Windows BMP");
    const int32_t width = static_cast<int32_t>(littleLong(bytes, 18));
    const int32_t signedHeight = static_cast<int32_t>(littleLong(bytes, 22));
    const unsigned bitCount = littleWord(bytes, 28);
    const uint32_t compression = littleLong(bytes, 30);
    uint32_t colours = littleLong(bytes, 46);
    if (bitCount != 8)
        throw InputError(name, "a " + std::to_string(bitCount) +
                                   "-bit BMP; the show needs an 8-bit (256-colour) "
                                   "indexed image: save it with 256 colours");
    if (compression != 0 && compression != 1)
        throw InputError(name, "BMP compression " + std::to_string(compression) + "; only none and RLE8 are read");
    const bool topDown = signedHeight < 0;
    const unsigned height = static_cast<unsigned>(topDown ? -int64_t{signedHeight} : signedHeight);
    checkSize(static_cast<unsigned>(width < 0 ? 0 : width), height, name);
    if (colours == 0) colours = 256;
    if (colours > 256) throw InputError(name, "the palette holds " + std::to_string(colours) + " colours");
    const size_t paletteAt = 14 + size_t{infoBytes};
    if (paletteAt + 4 * size_t{colours} > bytes.size())
        throw InputError(name, "the palette runs past the end of the file");
    IndexedImage image;
    image.width = static_cast<unsigned>(width);
    image.height = height;
    for (unsigned i = 0; i < colours; ++i)
        image.palette.push_back(
            Rgb8{bytes[paletteAt + 4 * i + 2], bytes[paletteAt + 4 * i + 1], bytes[paletteAt + 4 * i]});
    image.pixels.assign(size_t{image.width} * height, 0);
    auto put = [&](unsigned x, unsigned row, uint8_t value) {
        const unsigned y = topDown ? row : height - 1 - row;
        if (x < image.width && row < height) image.pixels[size_t{y} * image.width + x] = value;
    };
    if (compression == 0) {
        const size_t stride = (size_t{image.width} + 3) & ~size_t{3};
        if (dataAt > bytes.size() || bytes.size() - dataAt < stride * height)
            throw InputError(name, "the pixel rows run past the end of the file");
        for (unsigned row = 0; row < height; ++row)
            for (unsigned x = 0; x < image.width; ++x) put(x, row, bytes[dataAt + row * stride + x]);
        return image;
    }
    size_t at = dataAt;
    unsigned x = 0, row = 0;
    auto next = [&]() -> uint8_t {
        if (at >= bytes.size()) throw InputError(name, "the RLE8 data ends before its end-of-bitmap mark");
        return bytes[at++];
    };
    for (;;) {
        const uint8_t count = next(), value = next();
        if (count > 0) {
            for (unsigned i = 0; i < count; ++i) put(x++, row, value);
        } else if (value == 0) {
            x = 0;
            ++row;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            x += next();
            row += next();
        } else {
            for (unsigned i = 0; i < value; ++i) put(x++, row, next());
            if (value % 2) next();
        }
    }
    return image;
}

IndexedImage readIff(std::span<const uint8_t> bytes, const std::string& name) {
    if (bytes.size() < 12) throw InputError(name, "too short for an IFF file");
    const bool chunky = bytes[8] == 'P' && bytes[9] == 'B' && bytes[10] == 'M' && bytes[11] == ' ';
    const bool planar = bytes[8] == 'I' && bytes[9] == 'L' && bytes[10] == 'B' && bytes[11] == 'M';
    if (!chunky && !planar) throw InputError(name, "an IFF file that is neither a PBM nor an ILBM picture");
    IndexedImage image;
    unsigned planes = 0, masking = 0, compression = 0;
    bool header = false;
    std::span<const uint8_t> body;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t length = bigLong(bytes, at + 4);
        if (length > bytes.size() - at - 8) throw InputError(name, "a chunk runs past the end of the file");
        const std::span<const uint8_t> chunk = bytes.subspan(at + 8, length);
        const std::string id(reinterpret_cast<const char*>(&bytes[at]), 4);
        if (id == "BMHD" && length >= 20) {
            image.width = bigWord(chunk, 0);
            image.height = bigWord(chunk, 2);
            planes = chunk[8];
            masking = chunk[9];
            compression = chunk[10];
            header = true;
        } else if (id == "CMAP") {
            for (size_t i = 0; i + 2 < length && image.palette.size() < 256; i += 3)
                image.palette.push_back(Rgb8{chunk[i], chunk[i + 1], chunk[i + 2]});
        } else if (id == "BODY") {
            body = chunk;
        }
        at += 8 + length + (length & 1);
    }
    if (!header) throw InputError(name, "no BMHD chunk");
    if (body.empty()) throw InputError(name, "no BODY chunk");
    checkSize(image.width, image.height, name);
    if (planes < 1 || planes > 8)
        throw InputError(name, std::to_string(planes) + " bit planes; an indexed picture has 1 to 8");
    if (compression > 1) throw InputError(name, "compression " + std::to_string(compression) + " is not ByteRun1");
    // Unpack the body as one stream; ByteRun1 runs never cross a row in files that keep
    // to the format, but nothing here depends on that.
    const size_t planeRowBytes = chunky ? (image.width + 1) & ~1u : ((image.width + 15) / 16) * 2;
    const unsigned rowPlanes = chunky ? 1 : planes + (masking == 1 ? 1 : 0);
    const size_t rowBytes = planeRowBytes * rowPlanes;
    std::vector<uint8_t> raw;
    raw.reserve(rowBytes * image.height);
    if (compression == 0) {
        raw.assign(body.begin(), body.end());
    } else {
        for (size_t at = 0; at < body.size() && raw.size() < rowBytes * image.height;) {
            const int8_t control = static_cast<int8_t>(body[at++]);
            if (control >= 0) {
                for (int i = 0; i <= control && at < body.size(); ++i) raw.push_back(body[at++]);
            } else if (control != -128 && at < body.size()) {
                raw.insert(raw.end(), size_t(1 - control), body[at++]);
            }
        }
    }
    if (raw.size() < rowBytes * image.height) throw InputError(name, "the BODY ends before the last row");
    image.pixels.assign(size_t{image.width} * image.height, 0);
    for (unsigned y = 0; y < image.height; ++y) {
        const uint8_t* row = raw.data() + rowBytes * y;
        for (unsigned x = 0; x < image.width; ++x) {
            uint8_t value = 0;
            if (chunky) {
                value = row[x];
            } else {
                for (unsigned p = 0; p < planes; ++p)
                    if (row[planeRowBytes * p + x / 8] & (0x80 >> (x % 8))) value |= static_cast<uint8_t>(1 << p);
            }
            image.pixels[size_t{y} * image.width + x] = value;
        }
    }
    return image;
}

std::string colourText(const Rgb8& colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.red, colour.green, colour.blue);
    return text;
}

}  // namespace authoring
