#pragma once
// The page's side of the show's music in the player: whether the show has a tune, and the
// card's writes of the run, each at the sample (of 48 kHz, from the run's dot 0) its dot
// rounds to, kept until the page takes them for its AudioWorklet.
#include <cstdint>
#include <vector>

#include "pc/opl2.h"

namespace web {

// Two words each, for the page: the sample, and the register's index and value.
struct TimedOplWrite {
    uint32_t sample;
    uint32_t indexAndValue;  // index << 8 | value
};

// The 48 kHz sample nearest a dot of the PC's clock.
uint32_t musicSampleAtDot(uint64_t dot);

class PageMusic : public pc::OplRecorder {
public:
    void oplWritten(const pc::OplWrite& write) override;
    std::vector<TimedOplWrite> writes;
};

// Whether a show's load image carries a music block for its player.
bool hasMusic(const std::vector<uint8_t>& loadImage);

}  // namespace web
