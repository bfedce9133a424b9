#pragma once
// One of the YM3812's 18 operators: a phase counter and an envelope generator, and the
// wave they give through the log-sine and exponent tables. The channel it belongs to gives
// it its frequency; the chip gives it the low-frequency oscillators and the envelope clock.
#include <stdint.h>

namespace synth {

enum class EnvelopeStage : uint8_t { Attack, Decay, Sustain, Release };

// 9 bits of 0.1875 dB: 511 is 96 dB down, the quietest.
constexpr uint16_t quietestAttenuation = 0x1FF;

// What an operator's output depends on that its channel and the chip hold.
struct OperatorContext {
    uint16_t frequencyNumber;  // 10 bits, after vibrato
    uint8_t block;             // the octave, 0..7
    uint8_t keyScaleCode;      // block and one frequency bit, 0..15
    uint8_t tremolo;           // attenuation the tremolo adds now
    uint32_t envelopeClock;    // samples since reset
    bool waveSelect;           // register 0x01 bit 5: without it every operator plays a sine
};

struct OplOperator {
    // Register 0x20: AM, VIB, EGT, KSR and MULT.
    bool tremolo = false;
    bool vibrato = false;
    bool sustaining = false;
    bool keyScaleRate = false;
    uint8_t multiplier = 0;
    // Register 0x40: KSL (as the register orders its two bits) and TL.
    uint8_t keyScaleLevel = 0;
    uint8_t totalLevel = 0;
    // Registers 0x60 and 0x80: the four rates and the sustain level, 4 bits each.
    uint8_t attackRate = 0;
    uint8_t decayRate = 0;
    uint8_t sustainLevel = 0;
    uint8_t releaseRate = 0;
    // Register 0xE0: 0 sine, 1 half sine, 2 rectified sine, 3 rising quarters.
    uint8_t waveform = 0;

    // 19 bits, of which the top 10 index the wave.
    uint32_t phase = 0;
    uint16_t attenuation = quietestAttenuation;
    EnvelopeStage stage = EnvelopeStage::Release;
    bool keyed = false;
    // The last two outputs, which feedback averages.
    int16_t output = 0;
    int16_t previousOutput = 0;

    void writeCharacteristic(uint8_t value);
    void writeLevels(uint8_t value);
    void writeAttackDecay(uint8_t value);
    void writeSustainRelease(uint8_t value);

    // Key on starts the attack from the phase's zero; key off starts the release.
    void setKey(bool on);
    // The output at `phase10` (the wave's 10-bit phase with any modulation added), 13 bits
    // signed, and kept for feedback.
    int16_t produce(uint16_t phase10, const OperatorContext& context);
    // One sample's step of the phase counter and the envelope.
    void advance(const OperatorContext& context);

    // Attenuation of the envelope, level, key scaling and tremolo together.
    uint16_t envelopeLevel(const OperatorContext& context) const;
    // The rate of the current stage with key scaling, 0..63.
    uint8_t effectiveRate(uint8_t rate, const OperatorContext& context) const;
};

// The chip's wave at a 10-bit phase and an attenuation of 9 bits, before any operator
// state: the log-sine value plus the attenuation, back through the exponent table.
int16_t waveOutput(uint16_t phase10, uint16_t attenuation, uint8_t waveform);

}  // namespace synth
