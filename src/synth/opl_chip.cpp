#include "synth/opl_chip.h"

namespace synth {

namespace {

constexpr uint8_t bassDrumChannel = 6, snareHatChannel = 7, tomCymbalChannel = 8;
// Register 0xBD's instrument keys.
constexpr uint8_t bassDrumKey = 0x10, snareKey = 0x08, tomKey = 0x04, cymbalKey = 0x02, hiHatKey = 0x01;

// The tremolo rises and falls over 210 steps of 64 samples (3.7 Hz), the vibrato over 8
// of 1024 (6.1 Hz).
constexpr uint32_t tremoloSteps = 210;

uint8_t tremoloAttenuation(uint32_t clock, bool deep) {
    const uint32_t position = (clock >> 6) % tremoloSteps;
    const uint32_t level = position < tremoloSteps / 2 ? position : tremoloSteps - position;
    return static_cast<uint8_t>(level >> (deep ? 2 : 4));
}

// The vibrato moves the frequency number by up to an eighth of its top three bits' worth,
// in a triangle of eight steps: 0, a half, all, a half, 0 and the same below.
uint16_t vibratoFrequency(uint16_t frequencyNumber, uint32_t clock, bool deep) {
    const uint8_t position = (clock >> 10) & 7;
    uint16_t range = (frequencyNumber >> 7) & 7;
    if ((position & 3) == 0) return frequencyNumber;
    if (position & 1) range >>= 1;
    if (!deep) range >>= 1;
    return static_cast<uint16_t>((position & 4) ? frequencyNumber - range : frequencyNumber + range);
}

uint8_t bit(uint16_t value, uint8_t which) {
    return (value >> which) & 1;
}

}  // namespace

uint8_t OplChip::modulatorOf(uint8_t channel) {
    return static_cast<uint8_t>(channel * 2);
}

OperatorContext OplChip::context(uint8_t channel, const OplOperator& op) const {
    const OplChannel& c = channels_[channel];
    OperatorContext result{};
    result.frequencyNumber = op.vibrato ? vibratoFrequency(c.frequencyNumber, clock_, deepVibrato_) : c.frequencyNumber;
    result.block = c.block;
    result.keyScaleCode = static_cast<uint8_t>((c.block << 1) | bit(c.frequencyNumber, noteSelect_ ? 8 : 9));
    result.tremolo = tremoloAttenuation(clock_ - 1, deepTremolo_);
    result.envelopeClock = clock_ - 1;
    result.waveSelect = waveSelect_;
    return result;
}

void OplChip::updateKeys() {
    for (uint8_t channel = 0; channel < oplChannels; ++channel) {
        for (uint8_t role = 0; role < 2; ++role) {
            const uint8_t index = static_cast<uint8_t>(modulatorOf(channel) + role);
            bool on = channels_[channel].keyOn;
            if (rhythm_) {
                if (channel == bassDrumChannel) on = on || (rhythmKeys_ & bassDrumKey);
                if (channel == snareHatChannel) on = on || (rhythmKeys_ & (role ? snareKey : hiHatKey));
                if (channel == tomCymbalChannel) on = on || (rhythmKeys_ & (role ? cymbalKey : tomKey));
            }
            operators_[index].setKey(on);
        }
    }
}

void OplChip::writeOperator(uint8_t index, uint8_t value) {
    // Operators are laid out in three groups of six (registers +0..5, +8..13, +16..21),
    // each the modulators of three channels and then their carriers.
    const uint8_t offset = index & 0x1F, group = offset >> 3, within = offset & 7;
    if (within >= 6 || group >= 3) return;
    const uint8_t channel = static_cast<uint8_t>(group * 3 + within % 3);
    OplOperator& op = operators_[modulatorOf(channel) + (within >= 3 ? 1 : 0)];
    switch (index & 0xE0) {
        case 0x20:
            op.writeCharacteristic(value);
            break;
        case 0x40:
            op.writeLevels(value);
            break;
        case 0x60:
            op.writeAttackDecay(value);
            break;
        case 0x80:
            op.writeSustainRelease(value);
            break;
        case 0xE0:
            op.waveform = value & 3;
            break;
        default:
            break;
    }
}

void OplChip::write(uint8_t index, uint8_t value) {
    // A queue that is full takes its oldest write early rather than lose one.
    if (pendingCount_ == oplPendingWrites) {
        const PendingWrite& oldest = pending_[pendingFirst_];
        apply(oldest.index, oldest.value);
        pendingFirst_ = (pendingFirst_ + 1) % oplPendingWrites;
        --pendingCount_;
    }
    const uint32_t earliest = lastWriteSample_ + oplWriteSpacing;
    const uint32_t sample = clock_ > earliest ? clock_ : earliest;
    pending_[(pendingFirst_ + pendingCount_) % oplPendingWrites] = {sample, index, value};
    ++pendingCount_;
    lastWriteSample_ = sample;
}

void OplChip::takeDueWrites() {
    while (pendingCount_ != 0 && static_cast<int32_t>(clock_ - pending_[pendingFirst_].sample) >= 0) {
        const PendingWrite& due = pending_[pendingFirst_];
        apply(due.index, due.value);
        pendingFirst_ = (pendingFirst_ + 1) % oplPendingWrites;
        --pendingCount_;
    }
}

void OplChip::apply(uint8_t index, uint8_t value) {
    if (index == 0x01) {
        waveSelect_ = value & 0x20;
    } else if (index == 0x08) {
        noteSelect_ = value & 0x40;
    } else if (index == 0xBD) {
        deepTremolo_ = value & 0x80;
        deepVibrato_ = value & 0x40;
        rhythm_ = value & 0x20;
        rhythmKeys_ = value & 0x1F;
        updateKeys();
    } else if (index >= 0xA0 && index <= 0xA8) {
        OplChannel& c = channels_[index - 0xA0];
        c.frequencyNumber = static_cast<uint16_t>((c.frequencyNumber & 0x300) | value);
    } else if (index >= 0xB0 && index <= 0xB8) {
        OplChannel& c = channels_[index - 0xB0];
        c.frequencyNumber = static_cast<uint16_t>((c.frequencyNumber & 0xFF) | ((value & 3) << 8));
        c.block = (value >> 2) & 7;
        c.keyOn = value & 0x20;
        updateKeys();
    } else if (index >= 0xC0 && index <= 0xC8) {
        OplChannel& c = channels_[index - 0xC0];
        c.feedback = (value >> 1) & 7;
        c.additive = value & 1;
    } else if (index >= 0x20 && index < 0xA0) {
        writeOperator(index, value);
    } else if (index >= 0xE0 && index <= 0xF5) {
        writeOperator(index, value);
    }
}

int32_t OplChip::melodicOutput(uint8_t channel) {
    const OplChannel& c = channels_[channel];
    OplOperator& modulator = operators_[modulatorOf(channel)];
    OplOperator& carrier = operators_[modulatorOf(channel) + 1];
    // Feedback adds the mean of the modulator's last two outputs, scaled by 2^(feedback - 8).
    const int32_t feedback =
        c.feedback ? (int32_t{modulator.output} + modulator.previousOutput) >> (9 - c.feedback) : 0;
    const int32_t modulation =
        modulator.produce(static_cast<uint16_t>((modulator.phase >> 9) + feedback), context(channel, modulator));
    const uint16_t carrierPhase = static_cast<uint16_t>((carrier.phase >> 9) + (c.additive ? 0 : modulation));
    const int32_t out = carrier.produce(carrierPhase, context(channel, carrier));
    return c.additive ? modulation + out : out;
}

// Rhythm mode: the bass drum is channel 6 as it is (its carrier alone when additive); the
// hi-hat, snare and cymbal take their phases from bits of the hi-hat's and the cymbal's
// counters and the noise; the tom-tom is a plain operator. Each sounds twice as loud.
int32_t OplChip::rhythmOutput() {
    const OplChannel& drum = channels_[bassDrumChannel];
    OplOperator& drumModulator = operators_[modulatorOf(bassDrumChannel)];
    OplOperator& drumCarrier = operators_[modulatorOf(bassDrumChannel) + 1];
    const int32_t feedback =
        drum.feedback ? (int32_t{drumModulator.output} + drumModulator.previousOutput) >> (9 - drum.feedback) : 0;
    const int32_t drumModulation = drumModulator.produce(static_cast<uint16_t>((drumModulator.phase >> 9) + feedback),
                                                         context(bassDrumChannel, drumModulator));
    const uint16_t drumPhase = static_cast<uint16_t>((drumCarrier.phase >> 9) + (drum.additive ? 0 : drumModulation));
    int32_t sum = drumCarrier.produce(drumPhase, context(bassDrumChannel, drumCarrier));

    OplOperator& hiHat = operators_[modulatorOf(snareHatChannel)];
    OplOperator& snare = operators_[modulatorOf(snareHatChannel) + 1];
    OplOperator& tom = operators_[modulatorOf(tomCymbalChannel)];
    OplOperator& cymbal = operators_[modulatorOf(tomCymbalChannel) + 1];
    const uint16_t hatPhase = static_cast<uint16_t>(hiHat.phase >> 9),
                   cymbalPhase = static_cast<uint16_t>(cymbal.phase >> 9);
    const uint8_t noise = noise_ & 1;
    // The hi-hat's bits 2, 3 and 7 and the cymbal's 3 and 5 make one square-ish tone.
    const uint8_t tone = static_cast<uint8_t>(((bit(hatPhase, 2) ^ bit(hatPhase, 7)) | bit(hatPhase, 3)) |
                                              (bit(cymbalPhase, 3) ^ bit(cymbalPhase, 5)));
    const uint16_t hatWave = static_cast<uint16_t>((tone << 9) | (0x34 << ((tone ^ noise) << 1)));
    const uint8_t snareBit = bit(hatPhase, 8);
    const uint16_t snareWave = static_cast<uint16_t>((snareBit << 9) | ((snareBit ^ noise) << 8));
    const uint16_t cymbalWave = static_cast<uint16_t>((tone << 9) | 0x80);
    sum += hiHat.produce(hatWave, context(snareHatChannel, hiHat));
    sum += snare.produce(snareWave, context(snareHatChannel, snare));
    sum += tom.produce(static_cast<uint16_t>(tom.phase >> 9), context(tomCymbalChannel, tom));
    sum += cymbal.produce(cymbalWave, context(tomCymbalChannel, cymbal));
    return sum * 2;
}

int16_t OplChip::nextSample() {
    takeDueWrites();
    int32_t early = 0, late = 0;
    for (uint8_t channel = 0; channel < bassDrumChannel; ++channel) early += melodicOutput(channel);
    if (rhythm_)
        late = rhythmOutput();
    else
        for (uint8_t channel = bassDrumChannel; channel < oplChannels; ++channel) late += melodicOutput(channel);

    for (uint8_t channel = 0; channel < oplChannels; ++channel)
        for (uint8_t role = 0; role < 2; ++role) {
            OplOperator& op = operators_[modulatorOf(channel) + role];
            op.advance(context(channel, op));
        }
    // x^23 + x^9 + x^8 + x + 1, shifted right.
    const uint32_t feedbackBit = (noise_ ^ (noise_ >> 14) ^ (noise_ >> 15) ^ (noise_ >> 22)) & 1;
    noise_ = (noise_ >> 1) | (feedbackBit << 22);
    ++clock_;
    // The sum leaves the chip through its output register a sample later; channels 6 to 8
    // come last in the chip's round of operators and miss one more.
    const int32_t sum = earlyOutput_ + lateOutputs_[1];
    earlyOutput_ = early;
    lateOutputs_[1] = lateOutputs_[0];
    lateOutputs_[0] = late;
    return static_cast<int16_t>(sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum);
}

}  // namespace synth
