#pragma once
// The OPL2's sound: Nuked OPL3 (AdPlug's CNemuopl) at 48 kHz, 16-bit stereo, for every
// listener of the PC's card, the export's file and the player's speakers alike.
#include <cstddef>
#include <cstdint>
#include <memory>

class CNemuopl;

namespace render {

constexpr uint32_t soundSampleRate = 48000;
constexpr unsigned soundChannels = 2;

// The sample (of soundSampleRate, counted from dot 0) nearest a moment of the PC's clock.
int64_t sampleAtDot(int64_t dot);

class OplSynthesizer {
public:
    OplSynthesizer();
    ~OplSynthesizer();
    OplSynthesizer(const OplSynthesizer&) = delete;
    OplSynthesizer& operator=(const OplSynthesizer&) = delete;

    // Reaches the chip between the samples made so far and the next.
    void write(uint8_t index, uint8_t value);
    // The next `frames` sample frames, left and right interleaved.
    void generate(int16_t* out, size_t frames);

private:
    std::unique_ptr<CNemuopl> chip_;
};

}  // namespace render
