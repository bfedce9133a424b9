#include "render/gif_writer.h"

#include <algorithm>
#include <cstring>

#include "pc/timing.h"
#include "render/gif_encoder.h"

namespace render {

namespace {

class GifWriter : public PictureSink {
public:
    GifWriter(std::FILE* out, const std::filesystem::path& name, const GifSettings& settings)
        : settings_(settings), encoder_(out, name) {}

    void addFrame(const ScaledPicture& picture, FrameTime time) override {
        GifRectangle changed{0, 0, settings_.width, settings_.height};
        const GifColours colours{picture.palette, picture.colours};
        if (!opened_) {
            global_ = colours;
            encoder_.writeScreen(settings_.width, settings_.height, global_, settings_.loop);
            opened_ = true;
        } else if (!changedGifRectangle(picture, changed)) {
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

    std::optional<uint64_t> framesInFile() const override { return images_; }

private:
    // The bounding box of the dots whose colour differs from the picture on show: a dot
    // changes with its index or with its index's colour.
    bool changedGifRectangle(const ScaledPicture& picture, GifRectangle& changed) const {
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
        changed = GifRectangle{left, top, right - left, bottom - top};
        return true;
    }

    // The rectangle's indices into the pending image, with what was on show there.
    void copyChanges(const ScaledPicture& picture, const GifRectangle& changed) {
        const bool first = shown_.indices.empty();
        pending_.indices.resize(size_t{changed.width} * changed.height);
        pending_.before.resize(first ? 0 : pending_.indices.size());
        pending_.beforeColours = GifColours{shown_.palette, shown_.colours};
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
        ++images_;
        while (delay > longestDelay) {
            delay -= longestDelay;
            GifImage dot{{pending_.area.left, pending_.area.top, 1, 1},
                         {pending_.indices[0]},
                         pending_.ownTable,
                         pending_.colours,
                         std::min(delay, longestDelay)};
            encoder_.add(std::move(dot));
            ++images_;
        }
    }

    GifSettings settings_;
    GifEncoder encoder_;
    bool opened_ = false;
    GifColours global_;
    ScaledPicture shown_;  // the picture on show once the pending frame is
    GifImage pending_;    // written once the next change shows how long it lasts
    bool waiting_ = false;
    uint64_t images_ = 0;  // handed to the encoder
    uint64_t writtenHundredths_ = 0;
};

}  // namespace

std::unique_ptr<PictureSink> openGifWriter(std::FILE* out, const std::filesystem::path& name,
                                         const GifSettings& settings) {
    return std::make_unique<GifWriter>(out, name, settings);
}

}  // namespace render
