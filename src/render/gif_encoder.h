#pragma once
// The images of a GIF compressed by giflib on a few threads of their own and written in
// order: compression is most of a GIF's cost, and each image's is independent of the rest.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace render {

struct GifColours {
    std::array<uint32_t, 256> palette{};  // 0x00RRGGBB
    unsigned count = 0;
    bool operator==(const GifColours& other) const;
};

struct GifRectangle {
    unsigned left = 0, top = 0, width = 0, height = 0;
};

// One image of the file: a rectangle of indices, shown for `delay` hundredths.
struct GifImage {
    GifRectangle area;
    std::vector<uint8_t> indices;
    bool ownTable = false;  // else the screen's table, which must hold the same colours
    GifColours colours;
    uint64_t delay = 0;
    // The rectangle as it was on show, so that dots that keep their colour can become
    // transparent; empty for the first image.
    std::vector<uint8_t> before;
    GifColours beforeColours;
};

class GifEncoder {
public:
    GifEncoder(std::FILE* out, const std::filesystem::path& name);
    ~GifEncoder();
    GifEncoder(const GifEncoder&) = delete;
    GifEncoder& operator=(const GifEncoder&) = delete;

    // Once, before the first image.
    void writeScreen(unsigned width, unsigned height, const GifColours& global, bool loop);
    void add(GifImage image);
    // Writes what is left and the trailer.
    void close();

private:
    void work();
    std::vector<uint8_t> encode(GifImage& image) const;
    // The finished images that are next in line; with the lock held.
    void writeReady();
    // Writes bytes to the file unless a write failed before; the first failure is kept as
    // the fault, with its cause ("No space left on device"). With the lock held.
    void put(const uint8_t* bytes, size_t size);
    void stop();

    std::FILE* out_;
    std::filesystem::path name_;
    unsigned width_ = 0, height_ = 0;
    GifColours global_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<uint64_t, GifImage> waiting_;           // by number
    std::map<uint64_t, std::vector<uint8_t>> done_;  // compressed, by number
    uint64_t added_ = 0, written_ = 0;
    bool closing_ = false;
    std::exception_ptr fault_;
};

}  // namespace render
