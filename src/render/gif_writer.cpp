#include "render/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/input_error.h"
#include "pc/timing.h"

namespace render {

namespace {

int writeToFile(GifFileType* gif, const GifByteType* bytes, int length) {
    return static_cast<int>(std::fwrite(bytes, 1, static_cast<size_t>(length), static_cast<std::FILE*>(gif->UserData)));
}

// The smallest table of a power of two entries (at least 2) that GIF allows.
int tableSize(unsigned colours) {
    int size = 2;
    while (size < static_cast<int>(colours)) size *= 2;
    return size;
}

struct ColourTable {
    ColorMapObject* map;
    explicit ColourTable(const FramePicture& picture) {
        std::vector<GifColorType> colours(static_cast<size_t>(tableSize(picture.colours)));
        for (size_t i = 0; i < colours.size(); ++i)
            colours[i] = GifColorType{static_cast<GifByteType>(picture.palette[i] >> 16),
                                      static_cast<GifByteType>(picture.palette[i] >> 8),
                                      static_cast<GifByteType>(picture.palette[i])};
        map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
        if (!map) throw std::bad_alloc();
    }
    ~ColourTable() { GifFreeMapObject(map); }
    ColourTable(const ColourTable&) = delete;
    ColourTable& operator=(const ColourTable&) = delete;
};

struct Rectangle {
    unsigned left = 0, top = 0, width = 0, height = 0;
};

class GifWriter : public FrameSink {
public:
    GifWriter(std::FILE* out, const std::filesystem::path& name, const GifSettings& settings)
        : name_(name), settings_(settings) {
        int error = 0;
        gif_ = EGifOpen(out, writeToFile, &error);
        if (!gif_) fail(error);
        EGifSetGifVersion(gif_, true);
        canvas_.assign(size_t{settings.width} * settings.height, 0);
    }

    ~GifWriter() override {
        if (gif_) EGifCloseFile(gif_, nullptr);
    }

    void addFrame(const FramePicture& picture, FrameTime time) override {
        Rectangle changed{0, 0, settings_.width, settings_.height};
        if (!opened_) {
            open(picture);
        } else if (!changedRectangle(picture, changed)) {
            return;  // the frame on show lasts longer
        }
        flush(time.dot);
        pending_.area = changed;
        pending_.colours = picture;
        pending_.ownTable =
            picture.colours != globalColours_ ||
            !std::equal(picture.palette.begin(), picture.palette.begin() + picture.colours, globalPalette_.begin());
        pending_.indices.resize(size_t{changed.width} * changed.height);
        for (unsigned y = 0; y < changed.height; ++y) {
            const size_t from = size_t{changed.top + y} * settings_.width + changed.left;
            std::memcpy(&pending_.indices[size_t{y} * changed.width], &picture.indices[from], changed.width);
            for (unsigned x = 0; x < changed.width; ++x) canvas_[from + x] = picture.colourAt(from + x);
        }
        pending_.waiting = true;
    }

    void finish(uint64_t endDot) override {
        flush(endDot);
        const int closed = EGifCloseFile(gif_, nullptr);
        gif_ = nullptr;
        if (closed != GIF_OK) throw InputError(name_, "cannot write the GIF");
    }

private:
    // The frame written once the next change shows how long it lasts.
    struct Pending {
        bool waiting = false;
        bool ownTable = false;
        Rectangle area;
        std::vector<uint8_t> indices;
        FramePicture colours;  // its palette and colour count; the indices are above
    };

    [[noreturn]] void fail(int error) const {
        throw InputError(name_, std::string("cannot write the GIF: ") + GifErrorString(error));
    }
    void check(int result) const {
        if (result != GIF_OK) fail(gif_->Error);
    }

    void open(const FramePicture& picture) {
        opened_ = true;
        globalPalette_ = picture.palette;
        globalColours_ = picture.colours;
        const ColourTable table(picture);
        check(EGifPutScreenDesc(gif_, static_cast<int>(settings_.width), static_cast<int>(settings_.height), 8, 0,
                                table.map));
        if (settings_.loop) {
            static const GifByteType application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
            static const GifByteType forever[] = {1, 0, 0};
            check(EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE));
            check(EGifPutExtensionBlock(gif_, sizeof application, application));
            check(EGifPutExtensionBlock(gif_, sizeof forever, forever));
            check(EGifPutExtensionTrailer(gif_));
        }
    }

    // The bounding box of the dots whose colour differs from the canvas.
    bool changedRectangle(const FramePicture& picture, Rectangle& changed) const {
        const unsigned width = settings_.width;
        unsigned left = width, right = 0, top = settings_.height, bottom = 0;
        for (unsigned y = 0; y < settings_.height; ++y) {
            const size_t row = size_t{y} * width;
            unsigned x = 0;
            while (x < width && canvas_[row + x] == picture.colourAt(row + x)) ++x;
            if (x == width) continue;
            unsigned end = width;
            while (canvas_[row + end - 1] == picture.colourAt(row + end - 1)) --end;
            left = std::min(left, x);
            right = std::max(right, end);
            top = std::min(top, y);
            bottom = y + 1;
        }
        if (bottom == 0) return false;
        changed = Rectangle{left, top, right - left, bottom - top};
        return true;
    }

    // Writes the pending frame, shown until endDot.
    void flush(uint64_t endDot) {
        if (!pending_.waiting) return;
        pending_.waiting = false;
        const uint64_t end = hundredthsAtDot(endDot, pc::dotsPerSecond);
        uint64_t delay = end - writtenHundredths_;
        writtenHundredths_ = end;
        // A delay holds at most 655.35 s: a still frame longer than that goes on as a
        // repeat of one of its dots.
        constexpr uint64_t longestDelay = 65535;
        writeImage(pending_.area, pending_.indices.data(), std::min(delay, longestDelay));
        while (delay > longestDelay) {
            delay -= longestDelay;
            writeImage(Rectangle{pending_.area.left, pending_.area.top, 1, 1}, pending_.indices.data(),
                       std::min(delay, longestDelay));
        }
    }

    void writeImage(const Rectangle& area, const uint8_t* indices, uint64_t delay) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.DelayTime = static_cast<int>(delay);
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        check(EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension));
        std::unique_ptr<ColourTable> table;
        if (pending_.ownTable) table = std::make_unique<ColourTable>(pending_.colours);
        check(EGifPutImageDesc(gif_, static_cast<int>(area.left), static_cast<int>(area.top),
                               static_cast<int>(area.width), static_cast<int>(area.height), false,
                               table ? table->map : nullptr));
        // giflib masks the line in place, so it gets a copy.
        line_.resize(area.width);
        for (unsigned y = 0; y < area.height; ++y) {
            std::memcpy(line_.data(), indices + size_t{y} * pending_.area.width, area.width);
            check(EGifPutLine(gif_, line_.data(), static_cast<int>(area.width)));
        }
    }

    std::filesystem::path name_;
    GifSettings settings_;
    GifFileType* gif_ = nullptr;
    bool opened_ = false;
    std::array<uint32_t, 256> globalPalette_{};
    unsigned globalColours_ = 0;
    std::vector<uint32_t> canvas_;  // the colours on show once the pending frame is
    Pending pending_;
    std::vector<GifPixelType> line_;
    uint64_t writtenHundredths_ = 0;
};

}  // namespace

std::unique_ptr<FrameSink> openGifWriter(std::FILE* out, const std::filesystem::path& name,
                                         const GifSettings& settings) {
    return std::make_unique<GifWriter>(out, name, settings);
}

}  // namespace render
