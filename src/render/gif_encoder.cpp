#include "render/gif_encoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "common/input_error.h"

namespace render {

namespace {

int appendToBuffer(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* buffer = static_cast<std::vector<uint8_t>*>(gif->UserData);
    buffer->insert(buffer->end(), bytes, bytes + length);
    return length;
}

unsigned tableSize(unsigned colours) {
    unsigned size = 2;
    while (size < colours) size *= 2;
    return size;
}

// A GIF colour table: the smallest power of two entries (at least 2) that holds them.
struct ColourTable {
    ColorMapObject* map;
    explicit ColourTable(const GifColours& colours) {
        std::vector<GifColorType> entries(tableSize(colours.count));
        for (size_t i = 0; i < entries.size(); ++i)
            entries[i] = GifColorType{static_cast<GifByteType>(colours.palette[i] >> 16),
                                      static_cast<GifByteType>(colours.palette[i] >> 8),
                                      static_cast<GifByteType>(colours.palette[i])};
        map = GifMakeMapObject(static_cast<int>(entries.size()), entries.data());
        if (!map) throw std::bad_alloc();
    }
    ~ColourTable() { GifFreeMapObject(map); }
    ColourTable(const ColourTable&) = delete;
    ColourTable& operator=(const ColourTable&) = delete;
};

// giflib writing into memory: a stream of its own per image, so that images compress at
// once; each begins with the same screen, whose table sets the code size of the images
// that use it, and the bytes after the screen are the image's.
class MemoryGif {
public:
    MemoryGif(const std::filesystem::path& name, unsigned width, unsigned height, const GifColours& global)
        : name_(name) {
        int error = 0;
        gif_ = EGifOpen(&bytes_, appendToBuffer, &error);
        if (!gif_) fail(error);
        EGifSetGifVersion(gif_, true);
        const ColourTable table(global);
        check(EGifPutScreenDesc(gif_, static_cast<int>(width), static_cast<int>(height), 8, 0, table.map));
    }
    ~MemoryGif() { EGifCloseFile(gif_, nullptr); }
    MemoryGif(const MemoryGif&) = delete;
    MemoryGif& operator=(const MemoryGif&) = delete;

    GifFileType* gif() { return gif_; }
    std::vector<uint8_t>& bytes() { return bytes_; }
    void check(int result) const {
        if (result != GIF_OK) fail(gif_->Error);
    }

private:
    [[noreturn]] void fail(int error) const {
        throw InputError(name_, std::string("cannot write the GIF: ") + GifErrorString(error));
    }

    std::filesystem::path name_;
    std::vector<uint8_t> bytes_;
    GifFileType* gif_ = nullptr;
};

// Dots that keep their colour become transparent where an index is free for it: long runs
// of one index, which the compression packs far tighter than the picture's own dots.
int makeKeptDotsTransparent(GifImage& image) {
    if (image.before.empty()) return NO_TRANSPARENT_COLOR;
    const auto& was = image.beforeColours.palette;
    const auto& is = image.colours.palette;
    auto kept = [&](size_t dot) { return was[image.before[dot]] == is[image.indices[dot]]; };
    std::array<bool, 256> used{};
    for (size_t dot = 0; dot < image.indices.size(); ++dot)
        if (!kept(dot)) used[image.indices[dot]] = true;
    const unsigned size = tableSize(image.colours.count);
    unsigned free = 0;
    while (free < size && used[free]) ++free;
    if (free == size) return NO_TRANSPARENT_COLOR;
    for (size_t dot = 0; dot < image.indices.size(); ++dot)
        if (kept(dot)) image.indices[dot] = static_cast<uint8_t>(free);
    return static_cast<int>(free);
}

// Enough images in flight to keep the threads busy, few enough to bound the memory.
constexpr size_t imagesInFlight = 16;

}  // namespace

bool GifColours::operator==(const GifColours& other) const {
    return count == other.count && std::equal(palette.begin(), palette.begin() + count, other.palette.begin());
}

GifEncoder::GifEncoder(std::FILE* out, const std::filesystem::path& name) : out_(out), name_(name) {}

GifEncoder::~GifEncoder() {
    stop();
}

void GifEncoder::writeScreen(unsigned width, unsigned height, const GifColours& global, bool loop) {
    width_ = width;
    height_ = height;
    global_ = global;
    MemoryGif header(name_, width, height, global);
    if (loop) {
        static const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        static const GifByteType forever[] = {1, 0, 0};
        header.check(EGifPutExtensionLeader(header.gif(), APPLICATION_EXT_FUNC_CODE));
        header.check(EGifPutExtensionBlock(header.gif(), sizeof application, application));
        header.check(EGifPutExtensionBlock(header.gif(), sizeof forever, forever));
        header.check(EGifPutExtensionTrailer(header.gif()));
    }
    put(header.bytes().data(), header.bytes().size());
    if (fault_) std::rethrow_exception(fault_);
    const unsigned threads = std::clamp(std::thread::hardware_concurrency() / 4, 1u, 4u);
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { work(); });
}

void GifEncoder::add(GifImage image) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return added_ - written_ < imagesInFlight || fault_; });
    if (fault_) std::rethrow_exception(fault_);
    waiting_.emplace(added_++, std::move(image));
    changed_.notify_all();
    writeReady();
    if (fault_) std::rethrow_exception(fault_);
}

void GifEncoder::close() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return written_ == added_ || fault_; });
        if (fault_) std::rethrow_exception(fault_);
    }
    stop();
    const uint8_t trailer = ';';
    put(&trailer, 1);
    if (fault_) std::rethrow_exception(fault_);
}

void GifEncoder::put(const uint8_t* bytes, size_t size) {
    if (fault_ || size == 0) return;
    errno = 0;
    if (std::fwrite(bytes, 1, size, out_) == size) return;
    const int error = errno ? errno : EIO;
    fault_ = std::make_exception_ptr(InputError(name_, std::string("cannot write: ") + std::strerror(error)));
    changed_.notify_all();
}

void GifEncoder::stop() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
}

void GifEncoder::writeReady() {
    for (auto next = done_.find(written_); next != done_.end() && !fault_; next = done_.find(written_)) {
        put(next->second.data(), next->second.size());
        done_.erase(next);
        ++written_;
        changed_.notify_all();
    }
}

void GifEncoder::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return !waiting_.empty() || closing_; });
        if (waiting_.empty()) return;
        auto job = waiting_.extract(waiting_.begin());
        lock.unlock();
        std::vector<uint8_t> bytes;
        std::exception_ptr fault;
        try {
            bytes = encode(job.mapped());
        } catch (...) {
            fault = std::current_exception();
        }
        lock.lock();
        if (fault) {
            if (!fault_) fault_ = fault;
            changed_.notify_all();
            continue;
        }
        done_.emplace(job.key(), std::move(bytes));
        writeReady();
    }
}

std::vector<uint8_t> GifEncoder::encode(GifImage& image) const {
    MemoryGif stream(name_, width_, height_, global_);
    const size_t screenBytes = stream.bytes().size();
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = static_cast<int>(image.delay);
    control.TransparentColor = makeKeptDotsTransparent(image);
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    stream.check(EGifPutExtension(stream.gif(), GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension));
    std::unique_ptr<ColourTable> table;
    if (image.ownTable) table = std::make_unique<ColourTable>(image.colours);
    const GifRectangle& area = image.area;
    stream.check(EGifPutImageDesc(stream.gif(), static_cast<int>(area.left), static_cast<int>(area.top),
                                  static_cast<int>(area.width), static_cast<int>(area.height), false,
                                  table ? table->map : nullptr));
    // giflib masks each line in place; the image is ours to change.
    for (unsigned y = 0; y < area.height; ++y)
        stream.check(EGifPutLine(stream.gif(), &image.indices[size_t{y} * area.width], static_cast<int>(area.width)));
    return std::vector<uint8_t>(stream.bytes().begin() + static_cast<std::ptrdiff_t>(screenBytes),
                                stream.bytes().end());
}

}  // namespace render
