#pragma once
// The music DOSBox 0.74 catches of a program, and the show's own to set beside it: the raw
// OPL capture (.dro) DOSBox writes, the writes a show makes on the host machine taken
// through DOSBox's capture rules, and the note onsets of a mixed sound (.wav).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pc/opl2.h"

namespace music_capture {

// A write to the OPL's register `index` (0x100 and up: the second register set of an OPL3),
// at a moment in milliseconds from the capture's first write.
struct TimedWrite {
    double milliseconds = 0;
    uint16_t index = 0;
    uint8_t value = 0;
    // In a show's stream: the writes the program made before it in the same tick.
    uint16_t behind = 0;
};

// The writes of a DOSBox raw OPL capture, format 2.0 (DOSBox 0.74) or 0.1 (earlier).
// Throws std::runtime_error naming the file and the fault.
std::vector<TimedWrite> readDro(const std::string& path);

// The OPL2 writes a show file makes over its first `seconds`: on the host machine (0
// instructions a second), the show's own stream at its ticks, or as the DOS build on the
// runner at that pace.
std::vector<pc::OplWrite> showWrites(const std::string& showPath, double seconds, uint64_t instructionsPerSecond);

// DOSBox's capture starts at the program's first key-on (a B0-B8 write with bit 5; a
// percussion bit in BD too, which these shows do not use), and writes first the register cache of its OPL as it stands then: every
// register but B0-B8 whose cached value is not 0, in register order, each of the first set
// before the second's, with DOSBox's own memory in the registers the program never wrote.
// From the key-on on it keeps each write to a register it records (01, 04, 05, 08, BD, the
// operators' and the channels') that changes its cached value; the timer registers (2 to 4)
// go to the chip and are never cached. The capture's cache dump, and the rest from its key-on.
struct DosBoxCapture {
    std::vector<TimedWrite> cacheDump;
    std::vector<TimedWrite> fromKeyOn;
};
DosBoxCapture splitCacheDump(std::span<const TimedWrite> caught);

// The writes from the first key-on on, as DOSBox's capture keeps them, with its cache from
// the capture's dump at that moment; moments from the key-on.
std::vector<TimedWrite> asDosBoxKeeps(std::span<const pc::OplWrite> writes, std::span<const TimedWrite> cacheDump);

struct WriteAgreement {
    size_t equal = 0;            // of the capture's writes, leading ones equal in index and value
    size_t firstDifference = 0;  // the first write that is not, or the capture's length
    // Of the equal ones, lined up at the first write: those within 2 ms of the stream's moment;
    // and those within 2 ms of the stream's moment plus `writeMicroseconds` for each write the
    // program made before it in its tick. A write takes DOSBox time (some 100 us at 3000
    // cycles: its outputs and the status reads between them, each with DOSBox's I/O delay),
    // so a write behind a tick's burst of others comes late by them: the first key-on, above
    // all, behind the instruments its tick loads.
    size_t within2msOfFirst = 0;
    size_t within2ms = 0;
    double furthestMs = 0;  // from the moment with the writes before it
    // The capture's moments less the stream's, fitted as a shift and a time for each write
    // before it in its tick (least squares), in microseconds.
    double fittedWriteUs = 0;
};
// The capture against the stream, both from their key-on, moments from it: the capture ends
// where DOSBox stopped it, so it is compared with as many of the stream's writes.
WriteAgreement compareWrites(std::span<const TimedWrite> caught, std::span<const TimedWrite> own,
                             double writeMicroseconds);

struct Sound {
    unsigned rate = 0;
    std::vector<float> samples;  // the channels mixed to one
};
// A 16-bit PCM WAV file. Throws std::runtime_error naming the file and the fault.
Sound readWav(const std::string& path);

// The moments in milliseconds where a note starts: where the energy of the next 5 ms rises
// to twice that of the 30 ms before it (and above a floor 60 dB under the loudest), at
// least 30 ms after the last onset.
std::vector<double> noteOnsets(const Sound& sound);

struct OnsetAgreement {
    size_t compared = 0;  // DOSBox's onsets inside retrace's span, once the first are lined up
    // Of those, the ones with one of retrace's within 5 ms, lined up at the first onset; and
    // of those after the first, lined up at the steady shift, the median distance from there:
    // the first note, like the first write, comes behind its tick's instrument loads.
    size_t within5msOfFirst = 0;
    size_t within5ms = 0;
    double steadyShiftMs = 0;
    double furthestMs = 0;  // after the first, from the steady shift
};
OnsetAgreement compareOnsets(std::span<const double> theirs, std::span<const double> ours);

}  // namespace music_capture
