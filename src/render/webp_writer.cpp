#include "render/webp_writer.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/input_error.h"
#include "pc/timing.h"

namespace render {

namespace {

int millisecondsAtDot(uint64_t dot) {
    return static_cast<int>((dot * 1000 + pc::dotsPerSecond / 2) / pc::dotsPerSecond);
}

class WebpWriter : public PictureSink {
public:
    WebpWriter(std::FILE* out, const std::filesystem::path& name, const WebpSettings& settings)
        : out_(out), name_(name) {
        WebPAnimEncoderOptions options;
        if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&config_))
            fail("libwebp is not the one built for");
        options.anim_params.loop_count = settings.loop ? 0 : 1;
        options.anim_params.bgcolor = 0xFF000000;
        options.allow_mixed = 0;
        // Lossless, at the fast end: these pictures are flat colours, which it packs anyway.
        if (!WebPConfigLosslessPreset(&config_, 1)) fail("no lossless preset");
        encoder_ = WebPAnimEncoderNew(static_cast<int>(settings.width), static_cast<int>(settings.height), &options);
        if (!encoder_ || !WebPPictureInit(&picture_)) fail("cannot start the encoder");
        picture_.use_argb = 1;
        picture_.width = static_cast<int>(settings.width);
        picture_.height = static_cast<int>(settings.height);
        if (!WebPPictureAlloc(&picture_)) throw std::bad_alloc();
    }

    ~WebpWriter() override {
        WebPPictureFree(&picture_);
        WebPAnimEncoderDelete(encoder_);
    }

    void addFrame(const ScaledPicture& picture, FrameTime time) override {
        for (int y = 0; y < picture_.height; ++y) {
            uint32_t* row = picture_.argb + static_cast<size_t>(y) * static_cast<size_t>(picture_.argb_stride);
            const size_t from = static_cast<size_t>(y) * picture.width;
            for (unsigned x = 0; x < picture.width; ++x) row[x] = 0xFF000000u | picture.colourAt(from + x);
        }
        if (!WebPAnimEncoderAdd(encoder_, &picture_, millisecondsAtDot(time.dot), &config_))
            fail(WebPAnimEncoderGetError(encoder_));
        // The encoder shows a frame like the last one by showing the last one longer.
        const size_t dots = static_cast<size_t>(picture_.argb_stride) * static_cast<size_t>(picture_.height);
        if (last_.size() != dots || std::memcmp(last_.data(), picture_.argb, dots * 4) != 0) {
            last_.assign(picture_.argb, picture_.argb + dots);
            ++frames_;
        }
    }

    std::optional<uint64_t> framesInFile() const override { return frames_; }

    void finish(uint64_t endDot) override {
        if (!WebPAnimEncoderAdd(encoder_, nullptr, millisecondsAtDot(endDot), nullptr))
            fail(WebPAnimEncoderGetError(encoder_));
        WebPData data;
        WebPDataInit(&data);
        if (!WebPAnimEncoderAssemble(encoder_, &data)) fail(WebPAnimEncoderGetError(encoder_));
        std::fwrite(data.bytes, 1, data.size, out_);
        WebPDataClear(&data);
    }

private:
    [[noreturn]] void fail(const std::string& fault) const {
        throw InputError(name_, "cannot write the WebP: " + fault);
    }

    std::FILE* out_;
    std::filesystem::path name_;
    WebPAnimEncoder* encoder_ = nullptr;
    WebPConfig config_;
    WebPPicture picture_;
    std::vector<uint32_t> last_;  // the last frame that differed from the one before
    uint64_t frames_ = 0;
};

}  // namespace

std::unique_ptr<PictureSink> openWebpWriter(std::FILE* out, const std::filesystem::path& name,
                                          const WebpSettings& settings) {
    return std::make_unique<WebpWriter>(out, name, settings);
}

}  // namespace render
