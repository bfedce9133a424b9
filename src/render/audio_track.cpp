#include "render/audio_track.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <new>

#include "common/input_error.h"
#include "render/muxed_file.h"
#include "render/opl_synthesizer.h"

namespace render {

namespace {

const AVCodec* encoderFor(AudioCodec codec) {
    switch (codec) {
        case AudioCodec::Aac:
            return avcodec_find_encoder_by_name("aac");
        case AudioCodec::Flac:
            return avcodec_find_encoder(AV_CODEC_ID_FLAC);
        case AudioCodec::Opus:
            return avcodec_find_encoder_by_name("libopus");
    }
    return nullptr;
}

// A codec whose frames may be any length takes this many samples at a time.
constexpr int variableFrameSamples = 4096;

}  // namespace

AudioTrack::AudioTrack(MuxedFile& file, AudioCodec codec) : file_(file) {
    const AVCodec* encoder = encoderFor(codec);
    if (!encoder)
        throw InputError(file.name(),
                         "this FFmpeg has no encoder for the format's sound; --mute writes the pictures alone");
    stream_ = avformat_new_stream(file.format(), nullptr);
    context_ = avcodec_alloc_context3(encoder);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!stream_ || !context_ || !frame_ || !packet_) {
        release();
        throw std::bad_alloc();
    }
    context_->sample_rate = static_cast<int>(soundSampleRate);
    av_channel_layout_default(&context_->ch_layout, static_cast<int>(soundChannels));
    // AAC's encoder takes only planar floats; the others take the samples as they come.
    context_->sample_fmt = codec == AudioCodec::Aac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    context_->time_base = AVRational{1, static_cast<int>(soundSampleRate)};
    if (codec == AudioCodec::Aac) context_->bit_rate = 192'000;
    if (codec == AudioCodec::Opus) context_->bit_rate = 160'000;
    if (file.format()->oformat->flags & AVFMT_GLOBALHEADER) context_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    try {
        file.check(avcodec_open2(context_, encoder, nullptr), "sound encoder");
        file.check(avcodec_parameters_from_context(stream_->codecpar, context_), "sound encoder");
    } catch (...) {
        release();
        throw;
    }
    stream_->time_base = context_->time_base;
    frameSamples_ = context_->frame_size > 0 ? context_->frame_size : variableFrameSamples;
}

AudioTrack::~AudioTrack() {
    release();
}

void AudioTrack::release() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
}

void AudioTrack::add(std::span<const int16_t> interleaved) {
    const size_t frameValues = static_cast<size_t>(frameSamples_) * soundChannels;
    size_t from = 0;
    if (!pending_.empty()) {
        from = std::min(interleaved.size(), frameValues - pending_.size());
        pending_.insert(pending_.end(), interleaved.begin(), interleaved.begin() + static_cast<std::ptrdiff_t>(from));
        if (pending_.size() < frameValues) return;
        send(pending_.data(), frameSamples_);
        pending_.clear();
    }
    for (; interleaved.size() - from >= frameValues; from += frameValues)
        send(interleaved.data() + from, frameSamples_);
    pending_.assign(interleaved.begin() + static_cast<std::ptrdiff_t>(from), interleaved.end());
}

void AudioTrack::finish() {
    if (!pending_.empty()) send(pending_.data(), static_cast<int>(pending_.size() / soundChannels));
    pending_.clear();
    file_.check(avcodec_send_frame(context_, nullptr), "sound encoder");
    writePackets();
}

void AudioTrack::send(const int16_t* interleaved, int count) {
    // A new buffer for each frame: the encoder may keep the one before.
    av_frame_unref(frame_);
    frame_->format = context_->sample_fmt;
    frame_->sample_rate = context_->sample_rate;
    file_.check(av_channel_layout_copy(&frame_->ch_layout, &context_->ch_layout), "sound frame");
    frame_->nb_samples = count;
    file_.check(av_frame_get_buffer(frame_, 0), "sound frame");
    if (context_->sample_fmt == AV_SAMPLE_FMT_FLTP) {
        for (unsigned channel = 0; channel < soundChannels; ++channel) {
            float* plane = reinterpret_cast<float*>(frame_->extended_data[channel]);
            for (int i = 0; i < count; ++i) plane[i] = interleaved[i * soundChannels + channel] / 32768.0f;
        }
    } else {
        std::copy_n(interleaved, static_cast<size_t>(count) * soundChannels,
                    reinterpret_cast<int16_t*>(frame_->data[0]));
    }
    frame_->pts = static_cast<int64_t>(sent_);
    sent_ += static_cast<uint64_t>(count);
    file_.check(avcodec_send_frame(context_, frame_), "sound encoder");
    writePackets();
}

void AudioTrack::writePackets() {
    for (;;) {
        const int result = avcodec_receive_packet(context_, packet_);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
        file_.check(result, "sound encoder");
        av_packet_rescale_ts(packet_, context_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        file_.write(packet_);
    }
}

}  // namespace render
