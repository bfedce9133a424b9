#include "render/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/input_error.h"
#include "pc/timing.h"

namespace render {

namespace {

int writeToFile(GifFileType* gif, const GifByteType* bytes, int length) {
    return static_cast<int>(std::fwrite(bytes, 1, static_cast<size_t>(length), static_cast<std::FILE*>(gif->UserData)));
}

struct Colours {
    std::array<uint32_t, 256> palette{};
    unsigned count = 0;
    bool operator==(const Colours& other) const {
        return count == other.count && std::equal(palette.begin(), palette.begin() + count, other.palette.begin());
    }
};

// A GIF colour table: the smallest power of two entries (at least 2) that holds them.
struct ColourTable {
    ColorMapObject* map;
    explicit ColourTable(const Colours& colours) {
        int size = 2;
        while (size < static_cast<int>(colours.count)) size *= 2;
        std::vector<GifColorType> entries(static_cast<size_t>(size));
        for (size_t i = 0; i < entries.size(); ++i)
            entries[i] = GifColorType{static_cast<GifByteType>(colours.palette[i] >> 16),
                                      static_cast<GifByteType>(colours.palette[i] >> 8),
                                      static_cast<GifByteType>(colours.palette[i])};
        map = GifMakeMapObject(size, entries.data());
        if (!map) throw std::bad_alloc();
    }
    ~ColourTable() { GifFreeMapObject(map); }
    ColourTable(const ColourTable&) = delete;
    ColourTable& operator=(const ColourTable&) = delete;
};

struct Rectangle {
    unsigned left = 0, top = 0, width = 0, height = 0;
};

// One image of the file: a rectangle of indices, shown for `delay` hundredths.
struct GifImage {
    Rectangle area;
    std::vector<uint8_t> indices;
    bool ownTable = false;
    Colours colours;
    uint64_t delay = 0;
    // The rectangle as it was on show, for the transparent dots; empty for the first image.
    std::vector<uint8_t> before;
    Colours beforeColours;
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
    unsigned tableSize = 2;
    while (tableSize < image.colours.count) tableSize *= 2;
    unsigned free = 0;
    while (free < tableSize && used[free]) ++free;
    if (free == tableSize) return NO_TRANSPARENT_COLOR;
    for (size_t dot = 0; dot < image.indices.size(); ++dot)
        if (kept(dot)) image.indices[dot] = static_cast<uint8_t>(free);
    return static_cast<int>(free);
}

// giflib's compression is most of a GIF's cost, so the images are compressed and written
// on a thread of their own while the show runs on; a few wait their turn at most.
class GifEncoder {
public:
    GifEncoder(std::FILE* out, const std::filesystem::path& name) : name_(name) {
        int error = 0;
        gif_ = EGifOpen(out, writeToFile, &error);
        if (!gif_) fail(error);
        EGifSetGifVersion(gif_, true);
    }

    ~GifEncoder() {
        stop();
        if (gif_) EGifCloseFile(gif_, nullptr);
    }

    // Before the first image, on the caller's thread.
    void writeScreen(unsigned width, unsigned height, const Colours& global, bool loop) {
        const ColourTable table(global);
        check(EGifPutScreenDesc(gif_, static_cast<int>(width), static_cast<int>(height), 8, 0, table.map));
        if (loop) {
            static const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
            static const GifByteType forever[] = {1, 0, 0};
            check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE));
            check(EGifPutExtensionBlock(gif_, sizeof application, application));
            check(EGifPutExtensionBlock(gif_, sizeof forever, forever));
            check(EGifPutExtensionTrailer(gif_));
        }
        worker_ = std::thread([this] { work(); });
    }

    void add(GifImage image) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return queue_.size() < queueLength || fault_; });
        if (fault_) std::rethrow_exception(fault_);
        queue_.push_back(std::move(image));
        changed_.notify_all();
    }

    void close() {
        stop();
        if (fault_) std::rethrow_exception(fault_);
        const int closed = EGifCloseFile(gif_, nullptr);
        gif_ = nullptr;
        if (closed != GIF_OK) throw InputError(name_, "cannot write the GIF");
    }

private:
    static constexpr size_t queueLength = 8;

    [[noreturn]] void fail(int error) const {
        throw InputError(name_, std::string("cannot write the GIF: ") + GifErrorString(error));
    }
    void check(int result) const {
        if (result != GIF_OK) fail(gif_->Error);
    }

    void stop() {
        if (!worker_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        changed_.notify_all();
        worker_.join();
    }

    void work() {
        for (;;) {
            GifImage image;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !queue_.empty() || closing_; });
                if (queue_.empty()) return;
                image = std::move(queue_.front());
                queue_.pop_front();
            }
            changed_.notify_all();
            try {
                write(image);
            } catch (...) {
                std::lock_guard lock(mutex_);
                fault_ = std::current_exception();
                queue_.clear();
                changed_.notify_all();
                return;
            }
        }
    }

    void write(GifImage& image) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.DelayTime = static_cast<int>(image.delay);
        control.TransparentColor = makeKeptDotsTransparent(image);
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension));
        std::unique_ptr<ColourTable> table;
        if (image.ownTable) table = std::make_unique<ColourTable>(image.colours);
        const Rectangle& area = image.area;
        check(EGifPutImageDesc(gif_, static_cast<int>(area.left), static_cast<int>(area.top),
                               static_cast<int>(area.width), static_cast<int>(area.height), false,
                               table ? table->map : nullptr));
        // giflib masks the line in place, so it gets a copy.
        line_.resize(area.width);
        for (unsigned y = 0; y < area.height; ++y) {
            std::memcpy(line_.data(), &image.indices[size_t{y} * area.width], area.width);
            check(EGifPutLine(gif_, line_.data(), static_cast<int>(area.width)));
        }
    }

    std::filesystem::path name_;
    GifFileType* gif_ = nullptr;
    std::vector<GifPixelType> line_;
    std::thread worker_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<GifImage> queue_;
    bool closing_ = false;
    std::exception_ptr fault_;
};

class GifWriter : public FrameSink {
public:
    GifWriter(std::FILE* out, const std::filesystem::path& name, const GifSettings& settings)
        : settings_(settings), encoder_(out, name) {}

    void addFrame(const FramePicture& picture, FrameTime time) override {
        Rectangle changed{0, 0, settings_.width, settings_.height};
        const Colours colours{picture.palette, picture.colours};
        if (!opened_) {
            global_ = colours;
            encoder_.writeScreen(settings_.width, settings_.height, global_, settings_.loop);
            opened_ = true;
        } else if (!changedRectangle(picture, changed)) {
            return;  // the frame on show lasts longer
        }
        flush(time.dot);
        pending_.area = changed;
        pending_.colours = colours;
        pending_.ownTable = !(colours == global_);
        copyChanges(picture, changed);
        waiting_ = true;
        shown_ = picture;
    }

    void finish(uint64_t endDot) override {
        flush(endDot);
        encoder_.close();
    }

private:
    // The bounding box of the dots whose colour differs from the picture on show: a dot
    // changes with its index or with its index's colour.
    bool changedRectangle(const FramePicture& picture, Rectangle& changed) const {
        std::array<bool, 256> recoloured;
        bool anyRecoloured = false;
        for (unsigned i = 0; i < 256; ++i) {
            recoloured[i] = shown_.palette[i] != picture.palette[i];
            anyRecoloured = anyRecoloured || recoloured[i];
        }
        auto differs = [&](uint8_t before, uint8_t after) {
            return before == after ? recoloured[before] : shown_.palette[before] != picture.palette[after];
        };
        const unsigned width = settings_.width;
        unsigned left = width, right = 0, top = settings_.height, bottom = 0;
        for (unsigned y = 0; y < settings_.height; ++y) {
            const uint8_t* before = &shown_.indices[size_t{y} * width];
            const uint8_t* after = &picture.indices[size_t{y} * width];
            if (!anyRecoloured && std::memcmp(before, after, width) == 0) continue;
            unsigned x = 0;
            while (x < width && !differs(before[x], after[x])) ++x;
            if (x == width) continue;
            unsigned end = width;
            while (!differs(before[end - 1], after[end - 1])) --end;
            left = std::min(left, x);
            right = std::max(right, end);
            top = std::min(top, y);
            bottom = y + 1;
        }
        if (bottom == 0) return false;
        changed = Rectangle{left, top, right - left, bottom - top};
        return true;
    }

    // The rectangle's indices into the pending image, with what was on show there.
    void copyChanges(const FramePicture& picture, const Rectangle& changed) {
        const bool first = shown_.indices.empty();
        pending_.indices.resize(size_t{changed.width} * changed.height);
        pending_.before.resize(first ? 0 : pending_.indices.size());
        pending_.beforeColours = Colours{shown_.palette, shown_.colours};
        for (unsigned y = 0; y < changed.height; ++y) {
            const size_t from = size_t{changed.top + y} * settings_.width + changed.left;
            const size_t to = size_t{y} * changed.width;
            std::memcpy(&pending_.indices[to], &picture.indices[from], changed.width);
            if (!first) std::memcpy(&pending_.before[to], &shown_.indices[from], changed.width);
        }
    }

    // Hands the pending frame, shown until endDot, to the encoder.
    void flush(uint64_t endDot) {
        if (!waiting_) return;
        waiting_ = false;
        const uint64_t end = hundredthsAtDot(endDot, pc::dotsPerSecond);
        uint64_t delay = end - writtenHundredths_;
        writtenHundredths_ = end;
        // A delay holds at most 655.35 s: a still frame longer than that goes on as a
        // repeat of one of its dots.
        constexpr uint64_t longestDelay = 65535;
        GifImage image = pending_;
        image.delay = std::min(delay, longestDelay);
        encoder_.add(std::move(image));
        while (delay > longestDelay) {
            delay -= longestDelay;
            GifImage dot{{pending_.area.left, pending_.area.top, 1, 1},
                         {pending_.indices[0]},
                         pending_.ownTable,
                         pending_.colours,
                         std::min(delay, longestDelay)};
            encoder_.add(std::move(dot));
        }
    }

    GifSettings settings_;
    GifEncoder encoder_;
    bool opened_ = false;
    Colours global_;
    FramePicture shown_;  // the picture on show once the pending frame is
    GifImage pending_;    // written once the next change shows how long it lasts
    bool waiting_ = false;
    uint64_t writtenHundredths_ = 0;
};

}  // namespace

std::unique_ptr<FrameSink> openGifWriter(std::FILE* out, const std::filesystem::path& name,
                                         const GifSettings& settings) {
    return std::make_unique<GifWriter>(out, name, settings);
}

}  // namespace render
