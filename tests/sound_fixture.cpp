/*
 * Builds timed register writes that play sine notes, and scans rendered samples for the frames
 * where notes begin, so a test can compare the two. Onsets go in as milliseconds and become dots;
 * they come back as frame indices, 48 to the millisecond.
 */
#include "sound_fixture.h"

#include <cstdlib>
#include <utility>

#include "pc/timing.h"

namespace fixture {

uint64_t dotAtMilliseconds(uint64_t milliseconds) {
    // Dividing first drops any fraction of a dot per millisecond, so the error grows with the
    // time.
    return milliseconds * (pc::dotsPerSecond / 1000);
}

std::vector<pc::OplWrite> sineNotes(const std::vector<uint64_t>& onsets, uint64_t length) {
    std::vector<pc::OplWrite> writes;
    // The modulator is fully attenuated (0x40 = 0x3F), leaving the carrier unmodulated.
    for (const auto& [index, value] : std::vector<std::pair<uint8_t, uint8_t>>{{0x20, 0x01},
                                                                               {0x40, 0x3F},
                                                                               {0x23, 0x01},
                                                                               {0x43, 0x00},
                                                                               {0x63, 0xF0},
                                                                               {0x83, 0x0F},
                                                                               {0xC0, 0x00},
                                                                               {0xA0, 0x98}})
        writes.push_back({dotAtMilliseconds(1), index, value});
    // Writes are not sorted: they stay in time order only if onsets ascend, come after the setup
    // at 1 ms and lie at least `length` apart.
    for (const uint64_t onset : onsets) {
        writes.push_back({dotAtMilliseconds(onset), 0xB0, 0x31});
        // Only the key-on bit 0x20 is cleared, so the pitch holds during release.
        writes.push_back({dotAtMilliseconds(onset + length), 0xB0, 0x11});
    }
    return writes;
}

std::vector<size_t> soundOnsets(const std::vector<int16_t>& interleaved) {
    std::vector<size_t> found;
    // A voice at full attenuation still gives -1 in the negative half of its wave.
    const auto loud = [&](size_t frame) {
        return std::abs(interleaved[2 * frame]) > 1 || std::abs(interleaved[2 * frame + 1]) > 1;
    };
    // Starting at the threshold lets sound in frame 0 count as an onset.
    size_t quiet = 240;
    for (size_t frame = 0; frame < interleaved.size() / 2; ++frame) {
        if (!loud(frame)) {
            ++quiet;
            continue;
        }
        // Shorter gaps, such as zero crossings, do not split a note: after a loud frame 0, sound
        // at frame 240 follows 239 quiet frames and is skipped, at 241 it is reported.
        if (quiet >= 240) found.push_back(frame);
        quiet = 0;
    }
    return found;
}

}  // namespace fixture
