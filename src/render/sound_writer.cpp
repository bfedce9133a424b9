#include "render/sound_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace render {

namespace {

// The chip makes this many samples at a time, so that a long gap takes a bounded buffer.
constexpr int64_t chunkSamples = 4096;

void putLittle(std::vector<uint8_t>& bytes, uint32_t value, unsigned size) {
    for (unsigned i = 0; i < size; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

OplSynthesis::OplSynthesis(uint64_t originDot)
    : originDot_(originDot), position_(-sampleAtDot(static_cast<int64_t>(originDot))) {}

OplSynthesis::~OplSynthesis() = default;

void OplSynthesis::oplWritten(const pc::OplWrite& write) {
    advanceTo(sampleAtDot(static_cast<int64_t>(write.dot) - static_cast<int64_t>(originDot_)));
    chip_.write(write.index, write.value);
}

void OplSynthesis::advanceTo(int64_t target) {
    short buffer[chunkSamples * soundChannels];
    while (position_ < target) {
        const int64_t count = std::min(chunkSamples, target - position_);
        chip_.generate(buffer, static_cast<size_t>(count));
        // Only the samples from the origin on belong to the file.
        const int64_t skip = std::clamp<int64_t>(-position_, 0, count);
        samples_.insert(samples_.end(), buffer + skip * soundChannels, buffer + count * soundChannels);
        position_ += count;
    }
}

std::vector<int16_t> OplSynthesis::finish(uint64_t endDot) {
    const int64_t length = sampleAtDot(static_cast<int64_t>(endDot));
    advanceTo(length);
    // Writes after the span's end ran the chip past it.
    samples_.resize(static_cast<size_t>(length) * soundChannels);
    return std::move(samples_);
}

std::vector<uint8_t> wavFile(const std::vector<int16_t>& interleaved) {
    const uint64_t dataBytes = interleaved.size() * sizeof(int16_t);
    if (dataBytes > 0xFFFFFFFFu - 36)
        throw std::runtime_error("the sound is " + std::to_string(dataBytes) +
                                 " bytes, more than a WAV file's 4 GB can hold");
    std::vector<uint8_t> bytes;
    bytes.reserve(44 + dataBytes);
    const auto tag = [&](const char* text) { bytes.insert(bytes.end(), text, text + 4); };
    tag("RIFF");
    putLittle(bytes, static_cast<uint32_t>(36 + dataBytes), 4);
    tag("WAVE");
    tag("fmt ");
    putLittle(bytes, 16, 4);
    putLittle(bytes, 1, 2);  // PCM
    putLittle(bytes, soundChannels, 2);
    putLittle(bytes, soundSampleRate, 4);
    putLittle(bytes, soundSampleRate * soundChannels * 2, 4);
    putLittle(bytes, soundChannels * 2, 2);
    putLittle(bytes, 16, 2);
    tag("data");
    putLittle(bytes, static_cast<uint32_t>(dataBytes), 4);
    for (int16_t sample : interleaved) putLittle(bytes, static_cast<uint16_t>(sample), 2);
    return bytes;
}

SoundSink::SoundSink(std::FILE* out, std::filesystem::path name, uint64_t originDot)
    : out_(out), name_(std::move(name)), synthesis_(originDot) {}

void SoundSink::finish(uint64_t endDot) {
    const std::vector<uint8_t> bytes = wavFile(synthesis_.finish(endDot));
    if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size())
        throw std::runtime_error(name_.string() + ": cannot write: " + std::strerror(errno));
}

}  // namespace render
