#pragma once
// The sound of a video, or of a sound file FFmpeg writes: a stream of the muxed file that
// takes the synthesized samples (16-bit stereo at soundSampleRate, interleaved) in any
// amounts and encodes them in the codec's own frames, so that the track holds exactly the
// samples it was given: the encoder's delay is the container's to skip, and the last frame
// is as short as the sound.
#include <cstdint>
#include <span>
#include <vector>

extern "C" {
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
}

namespace render {

class MuxedFile;

enum class AudioCodec {
    Aac,   // FFmpeg's own encoder, 192 kbit/s: for MP4
    Flac,  // lossless: for Matroska and FLAC files
    Opus,  // libopus, 160 kbit/s: for WebM
};

class AudioTrack {
public:
    // Adds the stream to `file`, whose header is not yet written.
    AudioTrack(MuxedFile& file, AudioCodec codec);
    ~AudioTrack();
    AudioTrack(const AudioTrack&) = delete;
    AudioTrack& operator=(const AudioTrack&) = delete;

    void add(std::span<const int16_t> interleaved);
    // The samples that did not fill a frame, and what the encoder still holds.
    void finish();

private:
    void send(const int16_t* interleaved, int count);
    void writePackets();
    // What the constructor allocated, also where it fails.
    void release();

    MuxedFile& file_;
    AVCodecContext* context_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int frameSamples_ = 0;
    std::vector<int16_t> pending_;  // fewer samples than a frame, waiting for more
    uint64_t sent_ = 0;             // the samples the encoder has had: the next frame's time
};

}  // namespace render
