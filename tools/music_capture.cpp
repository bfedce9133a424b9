/*
 * Turns two kinds of recording into lists that can be compared, and measures how well they agree.
 * For register writes, readDro decodes a capture and splitCacheDump cuts it at its first key-on.
 * showWrites runs the show and logs its own writes, and asDosBoxKeeps thins that log using the
 * cut-off dump, so that compareWrites can pair the two lists by position. For sound, readWav
 * yields mono samples, noteOnsets reduces them to moments, and compareOnsets matches two such
 * lists by nearness. Malformed files end in an exception from fault; nothing is kept between
 * calls.
 */
#include "music_capture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "common/atomic_file.h"
#include "machine/host/host_machine.h"
#include "pc/timing.h"
#include "runner/dos_runner.h"
#include "showfile/show_file.h"

namespace music_capture {

namespace {

// Little-endian. Each byte is widened before its shift, so a top byte of 0x80 or more never lands
// in an int's sign bit. The caller must have checked that four bytes exist at `at`.
uint32_t read32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
}

uint16_t read16(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// A note's start: the energy of the next 5 ms rises to twice that of the 30 ms before.
// A note held or releasing falls slowly; a key-on's attack lifts it at once, even over a note
// still sounding, where a low tone's single millisecond would swing with its own period.
constexpr size_t onsetWindowMs = 5, onsetHistoryMs = 30, onsetGapMs = 30;
// Compares mean energies per millisecond, not totals, so the 5 ms and 30 ms spans can be set
// against each other directly.
constexpr double onsetRise = 2.0;

// Being noreturn, it may stand as the last statement of readDro and readWav, which have no value
// to return there.
[[noreturn]] void fault(const std::string& path, const std::string& what) {
    throw std::runtime_error(path + ": " + what);
}

// Format 2.0: a table of the registers it records, then pairs of a code (an index into the
// table, bit 7 for the second register set, or one of two delay codes) and a value.
std::vector<TimedWrite> readDro2(const std::vector<uint8_t>& bytes, const std::string& path) {
    constexpr size_t headerBytes = 0x1A;
    if (bytes.size() < headerBytes) fault(path, "the format 2.0 header is cut short");
    const uint32_t pairs = read32(bytes, 0x0C);
    const uint8_t shortDelay = bytes[0x17], longDelay = bytes[0x18], tableBytes = bytes[0x19];
    if (bytes[0x15] != 0 || bytes[0x16] != 0) fault(path, "not interleaved and uncompressed");
    const size_t first = headerBytes + tableBytes;
    // The pair count is widened before doubling, so a large header value does not wrap in 32 bits.
    // Past this check, neither the register table nor the pair loop can read beyond the bytes.
    if (bytes.size() < first + size_t{pairs} * 2) fault(path, "holds fewer pairs than its header names");
    std::vector<TimedWrite> writes;
    double now = 0;
    for (size_t i = first; i < first + size_t{pairs} * 2; i += 2) {
        const uint8_t code = bytes[i], value = bytes[i + 1];
        // The delay codes are tested before the table is consulted, so a code equal to one of them
        // is never taken as a register.
        if (code == shortDelay) {
            now += value + 1;
        } else if (code == longDelay) {
            // Counts in blocks of 256 ms, one more than the value: 0 waits 256 ms, 3 waits 1024
            // ms.
            now += (value + 1) * 256.0;
        } else {
            if ((code & 0x7F) >= tableBytes) fault(path, "a code past its register table");
            // Bit 7 of the code, shifted once, becomes 0x100. With 0x20 in table entry 3, code
            // 0x03 gives register 0x20 and code 0x83 gives 0x120.
            writes.push_back({now, static_cast<uint16_t>(bytes[headerBytes + (code & 0x7F)] | (code & 0x80) << 1), value});
        }
    }
    return writes;
}

// Format 0.1: codes 0 and 1 are delays of a byte or a word, 2 and 3 choose the register set,
// 4 makes the next pair a register and value whatever it holds; anything else a register.
std::vector<TimedWrite> readDro1(const std::vector<uint8_t>& bytes, const std::string& path) {
    constexpr size_t headerBytes = 0x18;
    if (bytes.size() < headerBytes) fault(path, "the format 0.1 header is cut short");
    std::vector<TimedWrite> writes;
    double now = 0;
    uint16_t bank = 0;
    // The loop condition vouches only for the code byte, so each operand is checked here before it
    // is read.
    const auto need = [&](size_t at, size_t count) {
        if (at + count > bytes.size()) fault(path, "a command cut short at byte " + std::to_string(at));
    };
    for (size_t i = headerBytes; i < bytes.size();) {
        const uint8_t code = bytes[i++];
        if (code == 0) {
            need(i, 1);
            now += bytes[i++] + 1;
        } else if (code == 1) {
            need(i, 2);
            now += read16(bytes, i) + 1;
            i += 2;
        } else if (code == 2 || code == 3) {
            // The chosen set holds for each later register write until another code 2 or 3; delays
            // leave it alone.
            bank = code == 3 ? 0x100 : 0;
        } else {
            uint8_t index = code;
            // Registers 0 to 4 would otherwise read as commands. The bytes 04 01 20 write 0x20 to
            // register 1.
            if (code == 4) {
                need(i, 1);
                index = bytes[i++];
            }
            need(i, 1);
            writes.push_back({now, static_cast<uint16_t>(bank | index), bytes[i++]});
        }
    }
    return writes;
}

// The registers DOSBox's capture records, its own table's: 01, 04, 05, 08 and BD, the
// operators' ranges and the channels'.
std::array<bool, 256> recordedRegisters() {
    std::array<bool, 256> recorded{};
    for (const unsigned index : {0x01, 0x04, 0x05, 0x08, 0xBD}) recorded[index] = true;
    // Operator offsets come in three groups of six with two unused after each: 0-5, 8-13 and
    // 16-21, so 18 of the 24 pass.
    for (unsigned i = 0; i < 24; ++i)
        if ((i & 7) < 6)
            for (const unsigned base : {0x20, 0x40, 0x60, 0x80, 0xE0}) recorded[base + i] = true;
    for (unsigned i = 0; i < 9; ++i)
        for (const unsigned base : {0xA0, 0xB0, 0xC0}) recorded[base + i] = true;
    return recorded;
}

// For BD, bit 5 must be set together with at least one of the five bits below it: 0x21 starts the
// capture, while 0x20 and 0x1F do not. The mask drops the top two bits, so 0xE0 does not start it
// either.
bool startsCapture(uint8_t index, uint8_t value) {
    return (index >= 0xB0 && index <= 0xB8 && (value & 0x20)) || (index == 0xBD && (value & 0x3F) > 0x20);
}

double millisecondsOf(uint64_t dot) {
    return static_cast<double>(dot) * 1000.0 / static_cast<double>(pc::dotsPerSecond);
}

// Takes its own copy, so sorting leaves the caller's order intact. An even count gives the upper
// of the middle two: 1, 2, 3, 4 gives 3.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

// Bytes 8 to 11 hold the version as two words. They are read only once the length is known to
// cover them, and they choose the decoder.
std::vector<TimedWrite> readDro(const std::string& path) {
    const std::vector<uint8_t> bytes = readWholeFile(path);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "DBRAWOPL", 8) != 0) fault(path, "not a DOSBox raw OPL capture");
    const uint16_t high = read16(bytes, 8), low = read16(bytes, 10);
    if (high == 2 && low == 0) return readDro2(bytes, path);
    if (high == 0 && low == 1) return readDro1(bytes, path);
    fault(path, "format " + std::to_string(high) + "." + std::to_string(low) + ", not 2.0 or 0.1");
}

// Both ways of running fill the same log through the recorder and are ended by the same observer;
// only the machine settings and what executes the show differ.
std::vector<pc::OplWrite> showWrites(const std::string& showPath, double seconds, uint64_t instructionsPerSecond) {
    const showfile::ShowImage show = showfile::readShowFile(showPath);
    pc::VirtualPc pc(instructionsPerSecond ? pc::PcSettings{} : host::defaultSettings());
    pc::OplWriteLog log;
    pc.setOplRecorder(&log);
    struct StopAt : pc::PcObserver {
        uint64_t last = 0;
        void retraceStarted(pc::VirtualPc& machine, const pc::ScanOutImage&) override {
            if (machine.retraces() >= last) machine.requestStop();
        }
        bool wantsImage(const pc::VirtualPc&, uint64_t) const override { return false; }
    } stop;
    // Whole retraces, rounded down, so the run stops at a frame boundary rather than at the exact
    // second asked for.
    stop.last = static_cast<uint64_t>(seconds * static_cast<double>(pc::dotsPerSecond) / pc::dotsPerFrame);
    const pc::ObserverRegistration stopping = pc.addObserver(stop);
    if (instructionsPerSecond) {
        const std::vector<uint8_t> executable = readWholeFile(showPath);
        runner::DosRunner dos(pc, executable);
        dos.clockInstructions(instructionsPerSecond);
        dos.run();
        // Without this, a log cut short by the fault would pass for the show's full stream.
        if (!dos.fault().empty()) throw std::runtime_error(showPath + ": the DOS build faulted: " + dos.fault());
    } else {
        host::HostMachine machine(pc, show.runnableImage());
        machine.run();
    }
    return log.writes;
}

// A moment of exactly 0 is a sound test for the dump, because the decoders start at 0 and each
// delay adds at least 1 ms. If a later write comes before any key-on, the split falls at that
// write.
DosBoxCapture splitCacheDump(std::span<const TimedWrite> caught) {
    // The dump leaves B0-B8 out, so its first write there is the key-on; a dump's BD may
    // hold any of DOSBox's memory, percussion bits and all.
    size_t keyOn = 0;
    while (keyOn < caught.size() && caught[keyOn].milliseconds == 0 &&
           !(caught[keyOn].index >= 0xB0 && caught[keyOn].index <= 0xB8 && (caught[keyOn].value & 0x20)))
        ++keyOn;
    // With every write at moment 0 and no key-on among them, nothing marks a dump, so all of it is
    // returned as the second part.
    if (keyOn == caught.size()) return {{}, {caught.begin(), caught.end()}};
    return {{caught.begin(), caught.begin() + static_cast<std::ptrdiff_t>(keyOn)},
            {caught.begin() + static_cast<std::ptrdiff_t>(keyOn), caught.end()}};
}

// Follows the program's writes through a model of the cache. Before the key-on it only records
// values; at the key-on it takes over the dump; after that it keeps just the writes that change a
// recorded register.
std::vector<TimedWrite> asDosBoxKeeps(std::span<const pc::OplWrite> writes, std::span<const TimedWrite> cacheDump) {
    static const std::array<bool, 256> recorded = recordedRegisters();
    std::array<uint8_t, 256> cache{};
    std::vector<TimedWrite> kept;
    bool capturing = false;
    uint64_t startDot = 0, tickDot = 0;
    uint16_t behind = 0;
    // Counted before any write is skipped, since dropped writes precede the later ones all the
    // same. Writes at dots 500, 500, 500, 620 get 0, 1, 2, 0.
    for (const pc::OplWrite& write : writes) {
        // A tick's writes share its dot on a machine where they take no time.
        behind = write.dot == tickDot ? static_cast<uint16_t>(behind + 1) : 0;
        tickDot = write.dot;
        if (write.index >= 0x02 && write.index <= 0x04) continue;
        if (!capturing && startsCapture(write.index, write.value)) {
            capturing = true;
            startDot = write.dot;
            // DOSBox's cache as its dump shows it, the key-on registers as the program left them.
            for (unsigned index = 0; index < 256; ++index)
                if (!(index >= 0xB0 && index <= 0xB8)) cache[index] = 0;
            for (const TimedWrite& entry : cacheDump)
                if (entry.index < 256) cache[entry.index] = entry.value;
            // Kept without asking the cache, because this write defines moment 0 for the rest.
            kept.push_back({0, write.index, write.value, behind});
        } else if (capturing && recorded[write.index] && cache[write.index] != write.value) {
            kept.push_back({millisecondsOf(write.dot - startDot), write.index, write.value, behind});
        }
        // Must follow the comparison above, or no write would ever look like a change. It also
        // runs before the capture starts, which is how B0-B8 hold the program's own values at the
        // key-on.
        cache[write.index] = write.value;
    }
    return kept;
}

// Pairs writes strictly by position and stops at the first mismatch, or where `own` runs out. The
// timing figures cover only that equal prefix, so one extra or missing write ends the measurement
// there.
WriteAgreement compareWrites(std::span<const TimedWrite> caught, std::span<const TimedWrite> own,
                             double writeMicroseconds) {
    WriteAgreement agreement;
    agreement.firstDifference = caught.size();
    std::vector<double> shifts;
    for (size_t i = 0; i < caught.size(); ++i) {
        if (i >= own.size() || caught[i].index != own[i].index || caught[i].value != own[i].value) {
            agreement.firstDifference = i;
            break;
        }
        ++agreement.equal;
        shifts.push_back(caught[i].milliseconds - own[i].milliseconds);
    }
    double sumK = 0, sumS = 0, sumKK = 0, sumKS = 0;
    for (size_t i = 0; i < shifts.size(); ++i) {
        const double k = own[i].behind;
        sumK += k;
        sumS += shifts[i];
        sumKK += k * k;
        sumKS += k * shifts[i];
    }
    const double n = static_cast<double>(shifts.size()), spread = n * sumKK - sumK * sumK;
    // The slope of shift against `behind`, from ms to microseconds. Shifts 5.0, 5.1, 5.2 at 0, 1,
    // 2 give (46.5 - 45.9) / 6 = 0.1 ms, so 100. The spread is 0 when all counts are equal or
    // there are fewer than two pairs, and the field then stays 0.
    if (spread > 0) agreement.fittedWriteUs = (n * sumKS - sumK * sumS) / spread * 1000;
    // Lined up at the first write, which is itself behind the writes before it.
    for (size_t i = 0; i < shifts.size(); ++i) {
        // Adds back the first write's own lateness. With 10 writes before the first at 100 us
        // each, a later write with none before it is expected 1 ms earlier relative to it: -1 + 1
        // = 0 apart.
        const double fromFirst = shifts[i] - shifts[0] + own[0].behind * writeMicroseconds / 1000;
        const double apart = std::fabs(fromFirst - own[i].behind * writeMicroseconds / 1000);
        if (std::fabs(shifts[i] - shifts[0]) <= 2) ++agreement.within2msOfFirst;
        agreement.furthestMs = std::max(agreement.furthestMs, apart);
        if (apart <= 2) ++agreement.within2ms;
    }
    return agreement;
}

// Walks the chunks in file order and returns at the first data chunk, so the format chunk must
// come before it.
Sound readWav(const std::string& path) {
    const std::vector<uint8_t> bytes = readWholeFile(path);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        fault(path, "not a WAV file");
    unsigned channels = 0, bits = 0;
    Sound sound;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t size = read32(bytes, at + 4);
        const size_t body = at + 8;
        // Only the data chunk may claim more than the file holds, because its end is clamped to
        // the file's length further down.
        if (body + size > bytes.size() && std::memcmp(bytes.data() + at, "data", 4) != 0)
            fault(path, "a chunk runs past the file's end");
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
            if (read16(bytes, body) != 1) fault(path, "not PCM");
            channels = read16(bytes, body + 2);
            sound.rate = read32(bytes, body + 4);
            bits = read16(bytes, body + 14);
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            if (bits != 16 || channels == 0 || sound.rate == 0) fault(path, "not 16-bit PCM before its data");
            // A capture stopped by a killed program may leave the size unwritten: the data
            // then runs to the file's end.
            const size_t end = std::min(bytes.size(), size == 0 ? bytes.size() : body + size);
            const size_t frameBytes = size_t{channels} * 2;
            for (size_t frame = body; frame + frameBytes <= end; frame += frameBytes) {
                float sum = 0;
                for (unsigned c = 0; c < channels; ++c)
                    sum += static_cast<float>(static_cast<int16_t>(read16(bytes, frame + c * 2)));
                // Averaged, then scaled to -1 up to just under 1: channels of 16384 and 0 give
                // 8192, stored as 0.25.
                sound.samples.push_back(sum / static_cast<float>(channels) / 32768.0f);
            }
            return sound;
        }
        // Chunks are padded to an even length: one of 5 bytes is followed by a pad byte, so the
        // next header is 14 bytes on.
        at = body + size + (size & 1);
    }
    fault(path, "no data chunk");
}

std::vector<double> noteOnsets(const Sound& sound) {
    const size_t perMs = sound.rate / 1000;
    if (perMs == 0) return {};
    // The sum of squares up to each millisecond, so that any span's energy is one subtraction.
    std::vector<double> sums{0};
    for (size_t at = 0; at + perMs <= sound.samples.size(); at += perMs) {
        double sum = 0;
        for (size_t i = at; i < at + perMs; ++i) sum += double{sound.samples[i]} * sound.samples[i];
        sums.push_back(sums.back() + sum);
    }
    const size_t ms = sums.size() - 1;
    // The mean over `count` milliseconds from `from`; the two together must not pass `ms`, the
    // last index of the sums.
    const auto energy = [&](size_t from, size_t count) { return (sums[from + count] - sums[from]) / double(count); };
    double loudest = 0;
    for (size_t t = 0; t + onsetWindowMs <= ms; ++t) loudest = std::max(loudest, energy(t, onsetWindowMs));
    // After pure silence any faint noise is more than twice nothing, so the ratio alone would
    // report it as a note.
    const double floor = loudest * 1e-6;
    std::vector<double> onsets;
    // Begins where a full history exists, so a note in the first 30 ms is not reported.
    for (size_t t = onsetHistoryMs; t + onsetWindowMs <= ms; ++t) {
        const double now = energy(t, onsetWindowMs), before = energy(t - onsetHistoryMs, onsetHistoryMs);
        // One attack satisfies the ratio at several neighbouring t, and the gap keeps the first.
        // The moment is the window's start: a loud sound beginning at millisecond 100 after
        // silence is reported at 96, the first window to touch it.
        if (now > onsetRise * before && now > floor &&
            (onsets.empty() || static_cast<double>(t) - onsets.back() >= onsetGapMs))
            onsets.push_back(static_cast<double>(t));
    }
    return onsets;
}

// Both lists must be in ascending order, for the binary search and for the early stop. If either
// is empty, the result stays all zeros.
OnsetAgreement compareOnsets(std::span<const double> theirs, std::span<const double> ours) {
    OnsetAgreement agreement;
    if (theirs.empty() || ours.empty()) return agreement;
    // Each of DOSBox's onsets, moved by `shift`, against the nearest of retrace's: signed,
    // retrace's less DOSBox's; none past retrace's span.
    const auto nearestOf = [&](double shift) {
        std::vector<double> apart;
        for (const double onset : theirs) {
            const double at = onset + shift;
            // Ascending order makes every later onset lie past the end as well, so stopping loses
            // none that could be compared.
            if (at > ours.back() + 5) break;
            const auto next = std::lower_bound(ours.begin(), ours.end(), at);
            // The huge value means no onset follows; the one before then always wins, as `ours` is
            // not empty. With ours at 100 and 200, a moment of 103 sees 97 ahead, then 3 behind,
            // and yields -3.
            double nearest = next == ours.end() ? 1e300 : *next - at;
            if (next != ours.begin() && at - *(next - 1) < std::fabs(nearest)) nearest = *(next - 1) - at;
            apart.push_back(nearest);
        }
        return apart;
    };
    const double firstShift = ours.front() - theirs.front();
    const std::vector<double> fromFirst = nearestOf(firstShift);
    // A median keeps a few unmatched notes from dragging the shift. Distances 0, -2, -2, -2 give
    // -2, and adding that in the second pass brings the later notes to 0.
    agreement.steadyShiftMs = median(fromFirst);
    const std::vector<double> fromSteady = nearestOf(firstShift + agreement.steadyShiftMs);
    agreement.compared = fromSteady.size();
    for (const double apart : fromFirst) agreement.within5msOfFirst += std::fabs(apart) <= 5 ? 1 : 0;
    // Skips the first onset, which `compared` still counts, so within5ms is at most one less than
    // it.
    for (size_t i = 1; i < fromSteady.size(); ++i) {
        agreement.furthestMs = std::max(agreement.furthestMs, std::fabs(fromSteady[i]));
        agreement.within5ms += std::fabs(fromSteady[i]) <= 5 ? 1 : 0;
    }
    return agreement;
}

}  // namespace music_capture
