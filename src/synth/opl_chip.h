#pragma once
// The YM3812 (OPL2) at its own rate, 3.579545 MHz / 72 = 49 716 samples a second: nine
// two-operator channels, or six and five rhythm instruments, with the tremolo and vibrato
// oscillators, written through its registers as a program writes the card.
#include <stdint.h>

#include "synth/opl_operator.h"

namespace synth {

constexpr uint32_t oplNativeRate = 49716;
constexpr uint8_t oplChannels = 9;
constexpr uint8_t oplOperators = 18;

struct OplChannel {
    uint16_t frequencyNumber = 0;
    uint8_t block = 0;
    bool keyOn = false;
    // Register 0xC0: the modulator's feedback (0..7) and the connection, FM or additive.
    uint8_t feedback = 0;
    bool additive = false;
};

// Writes that come faster than the chip takes them (a program that does not wait its
// 23 us after each, or a recording that gives a whole chord one moment) are taken in
// order, one every two samples.
constexpr uint32_t oplWriteSpacing = 2;
constexpr uint32_t oplPendingWrites = 1024;

class OplChip {
public:
    void reset() { *this = OplChip{}; }
    // Takes the write at the chip's next sample, or once the writes before it are taken.
    void write(uint8_t index, uint8_t value);
    // The next sample: the channels' sum, as the chip's 16-bit output gives it.
    int16_t nextSample();

private:
    struct PendingWrite {
        uint32_t sample;
        uint8_t index, value;
    };
    void apply(uint8_t index, uint8_t value);
    void takeDueWrites();
    OperatorContext context(uint8_t channel, const OplOperator& op) const;
    // A channel's two operators by their index among the 18.
    static uint8_t modulatorOf(uint8_t channel);
    // Each operator's key: its channel's, or in rhythm mode its instrument's bit as well.
    void updateKeys();
    int32_t melodicOutput(uint8_t channel);
    int32_t rhythmOutput();
    void writeOperator(uint8_t index, uint8_t value);

    OplOperator operators_[oplOperators];
    OplChannel channels_[oplChannels];
    bool waveSelect_ = false;
    // Register 0x08 bit 6: the key scale code takes frequency bit 8, not 9.
    bool noteSelect_ = false;
    // Register 0xBD: tremolo 4.8 dB (else 1), vibrato 14 cents (else 7), rhythm mode, and
    // the five instruments' keys.
    bool deepTremolo_ = false;
    bool deepVibrato_ = false;
    bool rhythm_ = false;
    uint8_t rhythmKeys_ = 0;
    uint32_t clock_ = 0;
    // A 23-bit shift register whose low bit is the rhythm's noise.
    uint32_t noise_ = 1;
    int32_t earlyOutput_ = 0;
    int32_t lateOutputs_[2] = {};
    PendingWrite pending_[oplPendingWrites] = {};
    uint32_t pendingFirst_ = 0;
    uint32_t pendingCount_ = 0;
    // The sample the last write is taken at.
    uint32_t lastWriteSample_ = 0;
};

}  // namespace synth
