// Writes the built-in show with a dense tune of the music block's own events after its
// player: a chord on VOICES voices (0 to 9) every TICKS ticks of the 1000 Hz music timer,
// each voice keyed off and on again at a new pitch (three register writes a voice), looping. It is
// far denser than a General MIDI tune (16 000 notes in ten minutes are some 80 writes a
// second), so that scripts/bench-dosbox-fps.sh measures the frame's budget with music to
// spare.
//
//   dense_music_show TICKS VOICES OUT.EXE
#include <cstdio>
#include <exception>
#include <string>

#include "builtin/builtin_show.h"
#include "common/atomic_file.h"
#include "music_block_fixture.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: dense_music_show TICKS VOICES OUT.EXE\n");
        return 2;
    }
    try {
        const int ticks = std::stoi(argv[1]);
        const int voices = std::stoi(argv[2]);
        if (ticks < 1 || ticks > 255) throw std::invalid_argument("TICKS must be 1 to 255");
        if (voices < 0 || voices > musicVoices) throw std::invalid_argument("VOICES must be 0 to 9");
        const auto tune = fixture::denseTune(static_cast<uint8_t>(ticks), static_cast<uint8_t>(voices));
        writeFileAtomically(argv[3], fixture::showFileWithMusic(builtin::builtinShow(), fixture::musicBlock(tune)));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "dense_music_show: %s\n", error.what());
        return 1;
    }
    return 0;
}
