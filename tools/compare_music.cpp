// Compares the music DOSBox 0.74 caught of a show with the show's own (scripts/compare-dosbox-music.sh runs it).
//
//   compare_music writes SHOW.EXE CAPTURE.DRO [--cpu N]
//   compare_music onsets DOSBOX.WAV RETRACE.WAV
//
// writes: the OPL2 writes of DOSBox's raw OPL capture (mapper event caprawopl) against the
// show's own stream, the writes the show makes on the host machine with their moments. DOSBox
// keeps only some of a program's writes (music_capture.h), so the show's are taken through
// the same rules first; with --cpu N, the show's writes as the DOS build makes them on the
// runner at N instructions a millisecond, DOSBox's pace. They must be the same writes in the
// same order, each within 2 ms of its moment once the first is lined up; the moments include
// the time DOSBox takes for each write (some 100 us at 3000 cycles, which the host charges).
// onsets: the notes' starts in DOSBox's mixed sound (recwave) against `retrace export -o
// x.wav` of the same show, lined up in the same two ways: each of DOSBox's onsets after the
// first must have one of retrace's within 5 ms, at the steady shift.
// Exit 0 when they agree, 1 when not, 2 for a wrong call.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>
#include <utility>
#include <stdexcept>
#include <string>
#include <vector>

#include "music_capture.h"

namespace {

int compareWrites(const char* showPath, const char* dro, uint64_t instructionsPerSecond) {
    const std::vector<music_capture::TimedWrite> all = music_capture::readDro(dro);
    const music_capture::DosBoxCapture capture = music_capture::splitCacheDump(all);
    const std::vector<music_capture::TimedWrite>& caught = capture.fromKeyOn;
    if (caught.empty()) throw std::runtime_error(std::string(dro) + ": no OPL write after its cache");
    const double seconds = caught.back().milliseconds / 1000.0 + 60;
    const std::vector<music_capture::TimedWrite> own =
        music_capture::asDosBoxKeeps(music_capture::showWrites(showPath, seconds, instructionsPerSecond), capture.cacheDump);
    // The stream's moments carry each write's time already: the host charges it what DOSBox
    // takes for it (host::defaultSettings, some 100 us at 3000 cycles), and the runner times
    // the player's instructions for it. So nothing is added for the writes before one in a tick.
    constexpr double queuedMicroseconds = 0;
    const music_capture::WriteAgreement agreement = music_capture::compareWrites(caught, own, queuedMicroseconds);
    std::printf(
        "DOSBox's capture: %zu writes of its cache, then %zu from the first key-on over %.1f s; the show's stream "
        "as DOSBox keeps it: %zu writes\n",
        capture.cacheDump.size(), caught.size(), caught.back().milliseconds / 1000.0, own.size());
    std::printf("in order and value: %zu of %zu", agreement.equal, caught.size());
    if (agreement.firstDifference < caught.size())
        std::printf(" (the first difference at write %zu)", agreement.firstDifference);
    if (agreement.firstDifference < caught.size()) {
        // The writes around it on both sides, for a closer look.
        const size_t from = agreement.firstDifference > 3 ? agreement.firstDifference - 3 : 0;
        for (const auto& [side, writes] : {std::pair{"DOSBox", std::span(caught)}, std::pair{"the stream", std::span(own)}}) {
            std::printf("\n  %s:", side);
            for (size_t i = from; i < from + 8 && i < writes.size(); ++i)
                std::printf(" %02X=%02X@%.1f", writes[i].index, writes[i].value, writes[i].milliseconds);
        }
    }
    std::printf(
        "\nlined up at the first write, within 2 ms of the stream's moment: %zu of %zu; of the stream's moment and "
        "%.0f us for each write before it in its tick: %zu, the furthest %.2f ms (fitted: %.1f us a write)\n",
        agreement.within2msOfFirst, agreement.equal, queuedMicroseconds, agreement.within2ms,
        agreement.furthestMs, agreement.fittedWriteUs);
    const bool agrees = agreement.equal == caught.size() && agreement.within2ms == caught.size();
    std::printf("%s\n", agrees ? "the writes agree" : "the writes do not agree");
    return agrees ? 0 : 1;
}

int compareOnsets(const char* dosbox, const char* retrace) {
    const std::vector<double> theirs = music_capture::noteOnsets(music_capture::readWav(dosbox));
    const std::vector<double> ours = music_capture::noteOnsets(music_capture::readWav(retrace));
    if (theirs.empty() || ours.empty())
        throw std::runtime_error(std::string(theirs.empty() ? dosbox : retrace) + ": no note starts in the sound");
    const music_capture::OnsetAgreement agreement = music_capture::compareOnsets(theirs, ours);
    std::printf("note onsets: DOSBox %zu, retrace %zu; compared %zu (DOSBox's within retrace's span)\n", theirs.size(),
                ours.size(), agreement.compared);
    std::printf(
        "within 5 ms of one of retrace's, lined up at the first onset: %zu of %zu; after the first, lined up at the "
        "steady shift (%+.2f ms from the first): %zu of %zu, the furthest %.2f ms\n",
        agreement.within5msOfFirst, agreement.compared, agreement.steadyShiftMs, agreement.within5ms,
        agreement.compared > 0 ? agreement.compared - 1 : 0, agreement.furthestMs);
    const bool agrees = agreement.compared > 1 && agreement.within5ms + 1 == agreement.compared;
    std::printf("%s\n", agrees ? "the onsets agree" : "the onsets do not agree");
    return agrees ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc >= 4 ? argv[1] : "";
    uint64_t instructionsPerSecond = 0;
    const bool cpu = mode == "writes" && argc == 6 && std::string(argv[4]) == "--cpu";
    if (cpu) instructionsPerSecond = std::strtoull(argv[5], nullptr, 10) * 1000;
    if ((mode != "writes" && mode != "onsets") || (argc != 4 && !cpu) || (cpu && instructionsPerSecond == 0)) {
        std::fprintf(stderr,
                     "usage: compare_music writes SHOW.EXE CAPTURE.DRO [--cpu N] | onsets DOSBOX.WAV RETRACE.WAV\n");
        return 2;
    }
    try {
        return mode == "writes" ? compareWrites(argv[2], argv[3], instructionsPerSecond) : compareOnsets(argv[2], argv[3]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "compare_music: %s\n", error.what());
        return 1;
    }
}
