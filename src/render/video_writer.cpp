#include "render/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <string>

#include "common/input_error.h"
#include "common/job_queue.h"
#include "render/muxed_file.h"
#include "render/sound_writer.h"
#include "render/yuv_picture.h"

namespace render {

namespace {

class VideoWriter : public PictureSink {
public:
    VideoWriter(std::FILE* out, const std::filesystem::path& name, const VideoSettings& settings)
        : name_(name), settings_(settings), file_(out, name, settings.container, "the video") {
        av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics are not for our users
        const bool rgb = settings.codec == VideoCodec::H264Lossless || settings.codec == VideoCodec::Ffv1;
        if (!rgb && (settings.width % 2 || settings.height % 2))
            throw InputError(name_, "yuv420p video needs an even width and height");
        const AVCodec* codec = settings.codec == VideoCodec::Ffv1  ? avcodec_find_encoder(AV_CODEC_ID_FFV1)
                               : settings.codec == VideoCodec::Vp9 ? avcodec_find_encoder_by_name("libvpx-vp9")
                               : rgb                               ? avcodec_find_encoder_by_name("libx264rgb")
                                                                   : avcodec_find_encoder_by_name("libx264");
        if (!codec) throw InputError(name_, "this FFmpeg has no encoder for the format");
        stream_ = avformat_new_stream(file_.format(), nullptr);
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
        if (!rgb) {
            setYuvOptions(settings);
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
        if (file_.format()->oformat->flags & AVFMT_GLOBALHEADER) context_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(context_, codec, nullptr), "encoder");
        check(avcodec_parameters_from_context(stream_->codecpar, context_), "encoder");
        stream_->time_base = context_->time_base;
        stream_->avg_frame_rate = rate;
        openSound(settings);
        file_.writeHeader();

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
    }

    // The picture is converted here while the frame before it is encoded on the encoder's
    // thread, so the encoder sets the pace.
    void addFrame(const ScaledPicture& picture, FrameTime time) override {
        AVFrame* frame = ring_[nextFrame_++ % std::size(ring_)];
        check(av_frame_make_writable(frame), "frame");
        if (context_->pix_fmt == AV_PIX_FMT_YUV420P) {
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
        // The sound up to the frame's retrace, whose writes have all been made by now.
        std::vector<int16_t> sound =
            synthesis_ ? synthesis_->takeUntil(sampleAtDot(static_cast<int64_t>(time.dot))) : std::vector<int16_t>{};
        encoder_->add([this, frame, sound = std::move(sound)] {
            if (sound_) sound_->add(sound);
            check(avcodec_send_frame(context_, frame), "encoder");
            writePackets();
        });
    }

    void finish(uint64_t) override {
        encoder_->wait();
        check(avcodec_send_frame(context_, nullptr), "encoder");
        writePackets();
        finishSound();
        file_.finish();
    }

    pc::OplRecorder* oplRecorder() override { return synthesis_.get(); }

private:
    void check(int result, const char* stage) const { file_.check(result, stage); }

    // x264 and libvpx's choices for a picture of few colours in large flat areas, whose
    // edges stay sharp.
    void setYuvOptions(const VideoSettings& settings) {
        if (settings.codec == VideoCodec::H264) {
            av_opt_set(context_->priv_data, "preset", settings.preset.c_str(), 0);
            av_opt_set(context_->priv_data, "crf", "16", 0);
            return;
        }
        context_->bit_rate = 0;  // constant quality
        av_opt_set(context_->priv_data, "crf", "20", 0);
        av_opt_set(context_->priv_data, "deadline", "good", 0);
        av_opt_set(context_->priv_data, "cpu-used", "5", 0);
        av_opt_set(context_->priv_data, "row-mt", "1", 0);
        av_opt_set(context_->priv_data, "tile-columns", "2", 0);
    }

    // The track is added before the file's header, and hears the card from the run's start.
    void openSound(const VideoSettings& settings) {
        if (!settings.sound) return;
        synthesis_ = std::make_unique<OplSynthesis>(settings.soundOrigin);
        sound_ = std::make_unique<AudioTrack>(file_, *settings.sound);
        // MP4's edit lists, which skip the encoder's delay and end the track where the sound
        // does, count the movie's time in milliseconds unless told otherwise: in samples, the
        // track ends at its last.
        if (std::string(settings.container) == "mp4")
            check(av_opt_set_int(file_.format()->priv_data, "movie_timescale", soundSampleRate, 0), "container");
    }

    // The track lasts as long as the pictures: frame n shows from n / rate, so the file's
    // frames end at sample frames x soundSampleRate / rate, rounded once.
    void finishSound() {
        if (!sound_) return;
        const unsigned __int128 scaled =
            static_cast<unsigned __int128>(nextFrame_) * soundSampleRate * settings_.rate.denominator;
        const int64_t end = static_cast<int64_t>((scaled + settings_.rate.numerator / 2) / settings_.rate.numerator);
        sound_->add(synthesis_->takeUntil(end));
        sound_->finish();
    }

    void writePackets() {
        for (;;) {
            const int result = avcodec_receive_packet(context_, packet_);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
            check(result, "encoder");
            av_packet_rescale_ts(packet_, context_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            file_.write(packet_);
        }
    }

    std::filesystem::path name_;
    VideoSettings settings_;
    MuxedFile file_;
    AVStream* stream_ = nullptr;
    AVCodecContext* context_ = nullptr;
    // A frame is reused once the encoder has taken it: one may wait and one be encoded
    // while the next is filled.
    AVFrame* ring_[3] = {};
    size_t nextFrame_ = 0;
    AVPacket* packet_ = nullptr;
    std::unique_ptr<OplSynthesis> synthesis_;
    std::unique_ptr<AudioTrack> sound_;
    std::unique_ptr<JobQueue> encoder_ = std::make_unique<JobQueue>(1, 1);
};

}  // namespace

std::unique_ptr<PictureSink> openVideoWriter(std::FILE* out, const std::filesystem::path& name,
                                           const VideoSettings& settings) {
    return std::make_unique<VideoWriter>(out, name, settings);
}

}  // namespace render
