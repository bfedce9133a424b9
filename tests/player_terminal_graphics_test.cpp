// The picture through the terminal graphics protocols, decoded again: sixel's bands and
// runs, kitty's deflated chunks; and what a terminal's answers say it can do.
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>

#include "frontend/terminal_painter.h"
#include "frontend/terminal_session.h"

namespace {

// A picture decoded from the terminal's bytes.
struct DecodedImage {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<uint32_t> pixels;
};

display::Frame frameOf(unsigned width, unsigned height) {
    display::Frame frame;
    frame.image.width = width;
    frame.image.height = height;
    frame.image.pixels.resize(size_t(width) * height);
    return frame;
}

// A small picture of a few colours, no two neighbours alike in places.
display::Frame sample(unsigned width, unsigned height) {
    display::Frame frame = frameOf(width, height);
    const uint32_t colours[] = {0x000000, 0xFF8000, 0x3366CC, 0xFFFFFF};
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) frame.image.pixels[y * width + x] = colours[(x / 2 + y * y) % 4];
    return frame;
}

// Decodes the sixel data the encoder writes: raster attributes, RGB colour registers in
// percent, bands of six rows, runs, carriage returns.
DecodedImage decodeSixel(const std::string& data) {
    const size_t start = data.find('q');
    EXPECT_EQ(data.substr(0, 2), "\x1bP");
    EXPECT_EQ(data.substr(data.size() - 2), "\x1b\\");
    DecodedImage image;
    std::map<unsigned, uint32_t> registers;
    uint32_t colour = 0;
    unsigned x = 0, band = 0;
    size_t i = start + 1;
    const auto number = [&] {
        unsigned value = 0;
        while (i < data.size() && std::isdigit(static_cast<unsigned char>(data[i])))
            value = value * 10 + (data[i++] - '0');
        return value;
    };
    while (i < data.size() - 2) {
        const char c = data[i];
        if (c == '"') {
            ++i;
            number(), ++i, number(), ++i;
            image.width = number(), ++i, image.height = number();
            image.pixels.assign(image.width * image.height, 0xDEAD);
        } else if (c == '#') {
            ++i;
            const unsigned index = number();
            if (data[i] == ';') {
                ++i;
                EXPECT_EQ(number(), 2u);
                unsigned rgb[3];
                for (unsigned& component : rgb) ++i, component = (number() * 255 + 50) / 100;
                registers[index] = rgb[0] << 16 | rgb[1] << 8 | rgb[2];
            }
            colour = registers.at(index);
        } else if (c == '$') {
            x = 0, ++i;
        } else if (c == '-') {
            x = 0, band += 6, ++i;
        } else {
            unsigned count = 1;
            if (c == '!') ++i, count = number();
            const unsigned bits = data[i++] - '?';
            for (unsigned n = 0; n < count; ++n, ++x)
                for (unsigned y = 0; y < 6; ++y)
                    if (bits & (1 << y) && band + y < image.height)
                        image.pixels.at((band + y) * image.width + x) = colour;
        }
    }
    return image;
}

TEST(PlayerTerminalGraphics, SixelScalesThePictureByNearestPixels) {
    const display::Frame frame = sample(6, 9);
    const std::vector<uint32_t>& pixels = frame.image.pixels;
    std::string out;
    // Scaled to 15 x 20: not a whole factor either way, and the last band short.
    frontend::appendSixel(frame, 15, 20, out);
    const DecodedImage decoded = decodeSixel(out);
    ASSERT_EQ(decoded.width, 15u);
    ASSERT_EQ(decoded.height, 20u);
    for (unsigned y = 0; y < 20; ++y)
        for (unsigned x = 0; x < 15; ++x) {
            const uint32_t expected = pixels[(y * 9 / 20) * 6 + x * 6 / 15];
            const uint32_t got = decoded.pixels[y * 15 + x];
            for (int shift : {0, 8, 16})
                ASSERT_NEAR(int(got >> shift & 0xFF), int(expected >> shift & 0xFF), 2)
                    << "at " << x << "," << y << std::hex << ": " << got << " for " << expected;
        }
}

TEST(PlayerTerminalGraphics, KittyImagesCarryThePictureDeflatedInChunks) {
    // Mode 0x13's scan-out, large enough for several chunks even deflated. Its second scan
    // lines differ from the first here, which the monitor never shows: only the first of
    // each pair is a pixel row.
    display::Frame frame = frameOf(320, 400);
    uint32_t state = 18;
    for (uint32_t& pixel : frame.image.pixels) pixel = (state = state * 1103515245 + 12345) >> 8 & 0xFFFFFF;
    std::string out;
    frontend::appendKittyImage(frame, 133, 50, out);

    std::string payload, first;
    size_t chunks = 0;
    bool more = true;
    for (size_t at = 0; at < out.size(); ++chunks) {
        ASSERT_TRUE(more) << "a chunk after the last";
        ASSERT_EQ(out.substr(at, 3), "\x1b_G");
        const size_t semicolon = out.find(';', at), end = out.find("\x1b\\", at);
        const std::string keys = out.substr(at + 3, semicolon - at - 3);
        if (chunks == 0) first = keys;
        more = keys.find("m=1") != std::string::npos;
        payload += out.substr(semicolon + 1, end - semicolon - 1);
        at = end + 2;
    }
    EXPECT_FALSE(more);
    EXPECT_GT(chunks, 2u);
    for (const char* key : {"a=T", "f=24", "o=z", "s=320", "v=200", "c=133", "r=50"})
        EXPECT_NE(first.find(key), std::string::npos) << key << " missing in " << first;

    std::vector<uint8_t> packed;
    uint32_t bits = 0;
    int count = 0;
    for (char c : payload) {
        if (c == '=') break;
        const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        bits = bits << 6 | static_cast<uint32_t>(digits.find(c));
        if ((count += 6) >= 8) packed.push_back(static_cast<uint8_t>(bits >> (count -= 8)));
    }
    std::vector<uint8_t> rgb(320 * 200 * 3);
    uLongf size = rgb.size();
    ASSERT_EQ(uncompress(rgb.data(), &size, packed.data(), packed.size()), Z_OK);
    ASSERT_EQ(size, rgb.size());
    for (size_t i = 0; i < rgb.size() / 3; ++i)
        ASSERT_EQ(uint32_t{rgb[i * 3]} << 16 | rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2],
                  frame.image.pixels[i / 320 * 640 + i % 320])
            << i;
}

TEST(PlayerTerminalGraphics, WhatTheTerminalsAnswersSay) {
    struct Case {
        const char* name;
        std::string replies;
        bool complete, kittyKeyboard, kittyGraphics, sixel;
    };
    const Case cases[] = {
        {"nothing yet", "", false, false, false, false},
        {"plain device attributes", "\x1b[?1;2c", true, false, false, false},
        {"sixel among the attributes", "\x1b[?62;4;22c", true, false, false, true},
        {"4 only as part of a number", "\x1b[?64;14;42c", true, false, false, false},
        {"kitty, keyboard and graphics", "\x1b[?0u\x1b_Gi=31;OK\x1b\\\x1b[?62;22c", true, true, true, false},
        {"graphics refused", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62c", true, false, false, false},
        {"the keyboard's answer alone is not the end", "\x1b[?1u", false, true, false, false},
    };
    for (const Case& c : cases) {
        const frontend::TerminalAbilities abilities = frontend::parseAbilities(c.replies);
        EXPECT_EQ(frontend::repliesComplete(c.replies), c.complete) << c.name;
        EXPECT_EQ(abilities.kittyKeyboard, c.kittyKeyboard) << c.name;
        EXPECT_EQ(abilities.kittyGraphics, c.kittyGraphics) << c.name;
        EXPECT_EQ(abilities.sixel, c.sixel) << c.name;
    }
    using frontend::Graphics;
    EXPECT_EQ(frontend::chooseGraphics(Graphics::Auto, {.kittyGraphics = true, .sixel = true}), Graphics::Kitty);
    EXPECT_EQ(frontend::chooseGraphics(Graphics::Auto, {.sixel = true}), Graphics::Sixel);
    EXPECT_EQ(frontend::chooseGraphics(Graphics::Auto, {}), Graphics::HalfBlocks);
    EXPECT_EQ(frontend::chooseGraphics(Graphics::HalfBlocks, {.sixel = true}), Graphics::HalfBlocks);
}

}  // namespace
