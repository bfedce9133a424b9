#pragma once
// The OPL2 heard at 48 kHz: the chip runs at its own 49 716 Hz and each output sample lies
// on the line between the two chip samples around its moment. A write takes effect from
// the chip's next sample, as the card's own would.
#include <stdint.h>

#include "synth/opl_chip.h"

namespace synth {

constexpr uint32_t synthSampleRate = 48000;

class OplSynth {
public:
    void reset() { *this = OplSynth{}; }
    void write(uint8_t index, uint8_t value) { chip_.write(index, value); }
    int16_t nextSample();
    // `count` sample frames, the same sample on the left and the right.
    void renderStereo(int16_t* interleaved, uint32_t count);

private:
    OplChip chip_;
    int16_t previous_ = 0;
    int16_t current_ = 0;
    // The next output's moment after `previous_`, in 1/48000 of a chip sample.
    uint32_t position_ = 0;
};

}  // namespace synth
