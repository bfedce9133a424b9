#include "render/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <cerrno>
#include <cstring>
#include <string>

#include "common/input_error.h"
#include "common/job_queue.h"
#include "render/yuv_picture.h"

namespace render {

namespace {

// The file the muxer writes, and the cause of the first write that failed ("No space left
// on device"): every later write fails the same way, so the muxer stops at the first and
// its message names the cause.
struct OutputFile {
    std::FILE* file;
    int fault = 0;
};

int writeToFile(void* opaque, uint8_t* bytes, int length) {
    OutputFile& out = *static_cast<OutputFile*>(opaque);
    if (out.fault) return AVERROR(out.fault);
    errno = 0;
    if (std::fwrite(bytes, 1, static_cast<size_t>(length), out.file) == static_cast<size_t>(length)) return length;
    out.fault = errno ? errno : EIO;
    return AVERROR(out.fault);
}

int64_t seekInFile(void* opaque, int64_t offset, int whence) {
    std::FILE* out = static_cast<OutputFile*>(opaque)->file;
    if (whence == AVSEEK_SIZE) {
        const long here = std::ftell(out);
        if (std::fseek(out, 0, SEEK_END) != 0) return -1;
        const long size = std::ftell(out);
        std::fseek(out, here, SEEK_SET);
        return size;
    }
    if (std::fseek(out, static_cast<long>(offset), whence & ~AVSEEK_FORCE) != 0) return -1;
    return std::ftell(out);
}

std::string describe(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

class VideoWriter : public PictureSink {
public:
    VideoWriter(std::FILE* out, const std::filesystem::path& name, const VideoSettings& settings)
        : name_(name), settings_(settings), output_{out} {
        av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics are not for our users
        if (settings.codec == VideoCodec::H264 && (settings.width % 2 || settings.height % 2))
            throw InputError(name_, "H.264 in yuv420p needs an even width and height");
        check(avformat_alloc_output_context2(&format_, nullptr, settings.container, nullptr), "container");
        const bool rgb = settings.codec != VideoCodec::H264;
        const AVCodec* codec = settings.codec == VideoCodec::Ffv1 ? avcodec_find_encoder(AV_CODEC_ID_FFV1)
                               : rgb                              ? avcodec_find_encoder_by_name("libx264rgb")
                                                                  : avcodec_find_encoder_by_name("libx264");
        if (!codec) throw InputError(name_, "this FFmpeg has no encoder for the format");
        stream_ = avformat_new_stream(format_, nullptr);
        context_ = avcodec_alloc_context3(codec);
        packet_ = av_packet_alloc();
        if (!stream_ || !context_ || !packet_) throw std::bad_alloc();
        context_->width = static_cast<int>(settings.width);
        context_->height = static_cast<int>(settings.height);
        AVRational rate;
        av_reduce(&rate.num, &rate.den, static_cast<int64_t>(settings.rate.numerator),
                  static_cast<int64_t>(settings.rate.denominator), INT32_MAX);
        context_->framerate = rate;
        context_->time_base = av_inv_q(rate);
        context_->pix_fmt = rgb ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV420P;
        context_->thread_count = 0;
        if (settings.codec == VideoCodec::H264) {
            av_opt_set(context_->priv_data, "preset", settings.preset.c_str(), 0);
            av_opt_set(context_->priv_data, "crf", "16", 0);
            context_->colorspace = AVCOL_SPC_BT709;
            context_->color_primaries = AVCOL_PRI_BT709;
            context_->color_trc = AVCOL_TRC_IEC61966_2_1;
            context_->color_range = AVCOL_RANGE_MPEG;
        } else if (settings.codec == VideoCodec::H264Lossless) {
            av_opt_set(context_->priv_data, "preset", settings.preset.c_str(), 0);
            av_opt_set(context_->priv_data, "qp", "0", 0);
        } else {
            context_->level = 3;  // FFV1 version 3: slices, so several threads encode
        }
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) context_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(context_, codec, nullptr), "encoder");
        check(avcodec_parameters_from_context(stream_->codecpar, context_), "encoder");
        stream_->time_base = context_->time_base;
        stream_->avg_frame_rate = rate;

        constexpr int bufferBytes = 1 << 16;
        uint8_t* buffer = static_cast<uint8_t*>(av_malloc(bufferBytes));
        io_ = avio_alloc_context(buffer, bufferBytes, 1, &output_, nullptr, writeToFile, seekInFile);
        if (!io_) throw std::bad_alloc();
        format_->pb = io_;
        check(avformat_write_header(format_, nullptr), "header");

        for (AVFrame*& frame : ring_) {
            frame = frame == nullptr ? av_frame_alloc() : frame;
            if (!frame) throw std::bad_alloc();
            frame->format = context_->pix_fmt;
            frame->width = context_->width;
            frame->height = context_->height;
            check(av_frame_get_buffer(frame, 0), "frame");
        }
    }

    ~VideoWriter() override {
        encoder_.reset();  // the frame being encoded first
        av_packet_free(&packet_);
        for (AVFrame*& frame : ring_) av_frame_free(&frame);
        avcodec_free_context(&context_);
        if (io_) {
            av_freep(&io_->buffer);
            avio_context_free(&io_);
        }
        if (format_) format_->pb = nullptr;
        avformat_free_context(format_);
    }

    // The picture is converted here while the frame before it is encoded on the encoder's
    // thread, so the encoder sets the pace.
    void addFrame(const ScaledPicture& picture, FrameTime time) override {
        AVFrame* frame = ring_[nextFrame_++ % std::size(ring_)];
        check(av_frame_make_writable(frame), "frame");
        if (settings_.codec == VideoCodec::H264) {
            // Full-range RGB to limited-range BT.709, as browsers expect of H.264.
            pictureToYuv420(picture, YuvPlanes{frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1],
                                               frame->data[2], frame->linesize[2]});
        } else {
            for (unsigned y = 0; y < settings_.height; ++y) {
                uint32_t* row = reinterpret_cast<uint32_t*>(frame->data[0] + y * size_t(frame->linesize[0]));
                const size_t from = size_t{y} * settings_.width;
                for (unsigned x = 0; x < settings_.width; ++x) row[x] = picture.colourAt(from + x);
            }
        }
        frame->pts = static_cast<int64_t>(time.frame);
        encoder_->add([this, frame] {
            check(avcodec_send_frame(context_, frame), "encoder");
            writePackets();
        });
    }

    void finish(uint64_t) override {
        encoder_->wait();
        check(avcodec_send_frame(context_, nullptr), "encoder");
        writePackets();
        check(av_write_trailer(format_), "trailer");
        avio_flush(io_);
        check(0, "file");
    }

private:
    void check(int result, const char* stage) const {
        if (output_.fault) throw InputError(name_, std::string("cannot write: ") + std::strerror(output_.fault));
        if (result < 0)
            throw InputError(name_, std::string("cannot write the video (") + stage + "): " + describe(result));
    }

    void writePackets() {
        for (;;) {
            const int result = avcodec_receive_packet(context_, packet_);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
            check(result, "encoder");
            av_packet_rescale_ts(packet_, context_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            check(av_interleaved_write_frame(format_, packet_), "muxer");
        }
    }

    std::filesystem::path name_;
    VideoSettings settings_;
    OutputFile output_;
    AVFormatContext* format_ = nullptr;
    AVStream* stream_ = nullptr;
    AVCodecContext* context_ = nullptr;
    // A frame is reused once the encoder has taken it: one may wait and one be encoded
    // while the next is filled.
    AVFrame* ring_[3] = {};
    size_t nextFrame_ = 0;
    AVPacket* packet_ = nullptr;
    AVIOContext* io_ = nullptr;
    std::unique_ptr<JobQueue> encoder_ = std::make_unique<JobQueue>(1, 1);
};

}  // namespace

std::unique_ptr<PictureSink> openVideoWriter(std::FILE* out, const std::filesystem::path& name,
                                           const VideoSettings& settings) {
    return std::make_unique<VideoWriter>(out, name, settings);
}

}  // namespace render
