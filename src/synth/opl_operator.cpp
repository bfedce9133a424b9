#include "synth/opl_operator.h"

#include "synth/opl_tables.h"

namespace synth {

namespace {

// A log level at or past this is below the exponent table's reach: silence.
constexpr uint16_t silentLevel = 0x1000;
// The envelope's clock: a rate of 4n steps every 2^(envelopeClockBits - n) samples.
constexpr uint8_t envelopeClockBits = 12;
// Attack rates from 60 on reach full level at once.
constexpr uint8_t instantAttackRate = 60;

// Register KSL's two bits are given high bit last: 1 is 3 dB an octave, 2 is 1.5, 3 is 6.
constexpr uint8_t keyScaleShifts[4] = {0, 1, 2, 0};

// The sustain level in the attenuation's top five bits: each step is 3 dB, and the top one
// is 93 dB, as if it were 31.
uint8_t sustainLevelBits(uint8_t sustainLevel) {
    return sustainLevel == 15 ? 0x1F : sustainLevel;
}

// The attenuation an envelope of `rate` (0..63, 0 none) moves by at the envelope clock's
// `clock`: the tables of opl_tables.h by the rate's range.
uint8_t envelopeStep(uint8_t rate, uint32_t clock) {
    const uint8_t high = rate >> 2, low = rate & 3;
    if (high < 12) {
        const uint8_t shift = envelopeClockBits - high;
        if (clock & ((1u << shift) - 1)) return 0;
        return envelopeSteps[low][(clock >> shift) & 7];
    }
    if (high == 12) return envelopeSteps[low][clock & 7];
    if (high == 15) return 4;
    return static_cast<uint8_t>((1 + fastEnvelopeExtras[low][(clock >> 1) & 3]) << (high - 13));
}

}  // namespace

int16_t waveOutput(uint16_t phase10, uint16_t attenuation, uint8_t waveform) {
    const bool secondHalf = phase10 & 0x200, fallingQuarter = phase10 & 0x100;
    uint8_t index = phase10 & 0xFF;
    if (fallingQuarter) index ^= 0xFF;
    uint16_t logLevel = oplTables.logSine[index];
    bool negative = secondHalf;
    switch (waveform) {
        case 1:  // the positive half alone
            if (secondHalf) logLevel = silentLevel;
            negative = false;
            break;
        case 2:  // both halves positive
            negative = false;
            break;
        case 3:  // the first and third quarters, both rising
            if (fallingQuarter)
                logLevel = silentLevel;
            else
                logLevel = oplTables.logSine[phase10 & 0xFF];
            negative = false;
            break;
        default:
            break;
    }
    const uint32_t level = logLevel + (uint32_t{attenuation} << 3);
    int16_t value = 0;
    if (level < silentLevel)
        value = static_cast<int16_t>(((oplTables.exponent[(level & 0xFF) ^ 0xFF] | 0x400) << 1) >> (level >> 8));
    // The negative half is the one's complement, so even silence there reads -1.
    return negative ? static_cast<int16_t>(~value) : value;
}

void OplOperator::writeCharacteristic(uint8_t value) {
    tremolo = value & 0x80;
    vibrato = value & 0x40;
    sustaining = value & 0x20;
    keyScaleRate = value & 0x10;
    multiplier = value & 0x0F;
}

void OplOperator::writeLevels(uint8_t value) {
    keyScaleLevel = value >> 6;
    totalLevel = value & 0x3F;
}

void OplOperator::writeAttackDecay(uint8_t value) {
    attackRate = value >> 4;
    decayRate = value & 0x0F;
}

void OplOperator::writeSustainRelease(uint8_t value) {
    sustainLevel = value >> 4;
    releaseRate = value & 0x0F;
}

uint8_t OplOperator::effectiveRate(uint8_t rate, const OperatorContext& context) const {
    if (rate == 0) return 0;
    const uint8_t offset = keyScaleRate ? context.keyScaleCode : context.keyScaleCode >> 2;
    const uint8_t scaled = static_cast<uint8_t>(rate * 4 + offset);
    return scaled > 63 ? 63 : scaled;
}

uint16_t OplOperator::envelopeLevel(const OperatorContext& context) const {
    uint32_t level = attenuation + (uint32_t{totalLevel} << 2);
    if (keyScaleLevel != 0) {
        // The ROM's value is for an octave above block 7; each octave down is 6 dB less.
        const int scaled = (keyScaleLevels[context.frequencyNumber >> 6] << 2) - ((8 - context.block) << 5);
        if (scaled > 0) level += static_cast<uint32_t>(scaled) >> keyScaleShifts[keyScaleLevel];
    }
    if (tremolo) level += context.tremolo;
    return level > quietestAttenuation ? quietestAttenuation : static_cast<uint16_t>(level);
}

void OplOperator::setKey(bool on) {
    if (on == keyed) return;
    keyed = on;
    if (!on) {
        stage = EnvelopeStage::Release;
        return;
    }
    // An instant attack reaches full level at the envelope's next step: the sample of the
    // key on still has the level of before.
    phase = 0;
    stage = EnvelopeStage::Attack;
}

int16_t OplOperator::produce(uint16_t phase10, const OperatorContext& context) {
    previousOutput = output;
    output = waveOutput(phase10 & 0x3FF, envelopeLevel(context), context.waveSelect ? waveform : 0);
    return output;
}

void OplOperator::advance(const OperatorContext& context) {
    uint32_t frequency = uint32_t{context.frequencyNumber} << context.block >> 1;
    phase = (phase + ((frequency * doubledMultipliers[multiplier]) >> 1)) & 0x7FFFF;

    uint8_t rate = 0;
    switch (stage) {
        case EnvelopeStage::Attack:
            rate = attackRate;
            break;
        case EnvelopeStage::Decay:
            rate = decayRate;
            break;
        case EnvelopeStage::Sustain:
            rate = sustaining ? 0 : releaseRate;
            break;
        case EnvelopeStage::Release:
            rate = releaseRate;
            break;
    }
    const uint8_t effective = effectiveRate(rate, context);
    const uint8_t step = effective == 0 ? 0 : envelopeStep(effective, context.envelopeClock);
    if (stage == EnvelopeStage::Attack) {
        if (effective >= instantAttackRate) {
            attenuation = 0;
        } else if (step != 0) {
            // Each step closes an eighth of the distance to full level, times the step.
            const int next = attenuation + ((~int{attenuation} * step) >> 3);
            attenuation = static_cast<uint16_t>(next < 0 ? 0 : next);
        }
        if (attenuation == 0) stage = EnvelopeStage::Decay;
        return;
    }
    // The decay ends where the attenuation's top five bits meet the sustain level, before
    // it would step past: a sustain level of 0 holds full level.
    if (stage == EnvelopeStage::Decay && (attenuation >> 4) == sustainLevelBits(sustainLevel)) {
        stage = EnvelopeStage::Sustain;
        return;
    }
    const uint32_t next = uint32_t{attenuation} + step;
    attenuation = next > quietestAttenuation ? quietestAttenuation : static_cast<uint16_t>(next);
}

}  // namespace synth
