// Composes the tune of the example show, examples/harbour: "Harbour Lights", a calm
// night piece in D major at 72 beats a minute, 24 bars of 4/4 that take 80 s and loop,
// the last bar's suspended chord resolving into the first. A string pad, a fretless
// bass, a vibraphone melody, a celesta glimmering in broken chords and a soft closed
// hi-hat; at most seven keys down at once, so the OPL2's nine voices take every note
// and a release has a voice to ring out on. Beside it, it writes the General MIDI bank
// the show plays it through: the GENMIDI lump of Debian's freedoom package, so that the
// built-in show needs no file of the system's.
//
//   compose_harbour_tune FOLDER [WAD]   writes FOLDER/tune.mid and FOLDER/genmidi.op2
//                                       (WAD: freedoom2.wad of Debian's freedoom)
//
// The tune depends on nothing but this file, so the committed one can be written again,
// byte for byte.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/music/genmidi_bank.h"
#include "common/atomic_file.h"
#include "common/input_error.h"

namespace {

constexpr unsigned ticksPerBeat = 480, beatsPerBar = 4, bars = 24;
constexpr unsigned beatsPerMinute = 72;
constexpr uint32_t tuneTicks = bars * beatsPerBar * ticksPerBeat;

// The parts, each on a channel of its own; channel 10 (9 here) is General MIDI's drums.
struct Part {
    const char* name;
    uint8_t channel, program, volume;
};
constexpr Part pad{"Pad", 0, 48, 120};        // String Ensemble 1
constexpr Part bass{"Bass", 1, 35, 80};       // Fretless Bass
constexpr Part melody{"Melody", 2, 11, 127};  // Vibraphone
constexpr Part glimmer{"Glimmer", 3, 8, 90};  // Celesta
constexpr Part drums{"Hi-hat", 9, 0, 110};
constexpr uint8_t closedHiHat = 42;

// MIDI note numbers: C4 is 60. The keys are written where this bank sounds them well: its
// instruments take a note 12 below the key, so the fretless bass, whose operators sound
// the note's own pitch, plays an octave under the key, the celesta at the key's pitch
// for a key 24 above the pad's, and the vibraphone, whose carrier sounds four times the
// note's pitch, an octave above its key. The levels balance the parts as the OPL2 plays
// them: the bass's feedback makes it the loudest voice at the same volume.
enum : uint8_t { A2 = 45, B2 = 47, D3 = 50, E3 = 52, Fs3 = 54, G3 = 55 };

struct Chord {
    uint8_t root;    // the bass's note
    uint8_t pad[3];  // the pad's voicing, around middle C
};
constexpr Chord Dmaj7{D3, {57, 61, 66}}, Bm7{B2, {57, 62, 66}}, Gmaj7{G3, {59, 62, 66}}, Asus4{A2, {57, 62, 64}},
    A{A2, {57, 61, 64}}, Em7{E3, {55, 59, 62}}, Fsm7{Fs3, {57, 61, 64}};

// One chord a bar: an opening of four bars, a first strain of eight, a second of eight
// higher up, and a close of four that leads back to the opening.
constexpr Chord progression[bars] = {
    Dmaj7, Bm7,  Gmaj7, Asus4,                           // opening
    Dmaj7, Bm7,  Gmaj7, A,     Dmaj7, Bm7,  Em7, A,      // first strain
    Gmaj7, Fsm7, Em7,   Bm7,   Gmaj7, Fsm7, Em7, Asus4,  // second strain
    Dmaj7, Bm7,  Gmaj7, Asus4,                           // close
};

// The melody, a bar a line: each note's beat in the bar, its length in beats and its key.
struct Tone {
    float beat, beats;
    uint8_t key;
};
struct MelodyBar {
    uint8_t bar;
    Tone tones[4];  // those of no length are none
};
constexpr MelodyBar tune[] = {
    // First strain.
    {4, {{0, 1.5f, 66}, {1.5f, 0.5f, 64}, {2, 1, 62}, {3, 1, 57}}},
    {5, {{0, 2, 59}, {2, 1, 62}, {3, 1, 66}}},
    {6, {{0, 1.5f, 69}, {1.5f, 0.5f, 66}, {2, 1, 64}, {3, 1, 62}}},
    {7, {{0, 3, 64}}},
    {8, {{0, 1.5f, 66}, {1.5f, 0.5f, 69}, {2, 1, 71}, {3, 1, 69}}},
    {9, {{0, 2, 66}, {2, 1, 64}, {3, 1, 62}}},
    {10, {{0, 1, 64}, {1, 1, 59}, {2, 1, 62}, {3, 1, 64}}},
    {11, {{0, 2, 64}, {2, 2, 61}}},
    // Second strain.
    {12, {{0, 1, 62}, {1, 1, 66}, {2, 2, 69}}},
    {13, {{0, 2, 73}, {2, 1, 69}, {3, 1, 64}}},
    {14, {{0, 1.5f, 67}, {1.5f, 0.5f, 66}, {2, 1, 64}, {3, 1, 62}}},
    {15, {{0, 3, 66}}},
    {16, {{0, 1, 71}, {1, 1, 69}, {2, 1, 66}, {3, 1, 62}}},
    {17, {{0, 1.5f, 64}, {1.5f, 0.5f, 66}, {2, 2, 69}}},
    {18, {{0, 1, 67}, {1, 1, 66}, {2, 1, 64}, {3, 1, 59}}},
    {19, {{0, 2, 62}, {2, 2, 64}}},
    // Close: the strain's first notes, far apart, like bells across the water.
    {20, {{0, 2, 69}, {2, 2, 66}}},
    {21, {{0, 4, 62}}},
    {22, {{0, 2, 59}, {2, 2, 62}}},
    {23, {{0, 4, 64}}},
};

struct Event {
    uint32_t tick;
    uint8_t order;  // at one tick: set-up first, then note-offs, then note-ons
    std::vector<uint8_t> bytes;
};

struct Track {
    std::vector<Event> events;

    void add(uint32_t tick, uint8_t order, std::vector<uint8_t> bytes) {
        events.push_back({tick, order, std::move(bytes)});
    }
    void note(const Part& part, uint32_t from, uint32_t ticks, uint8_t key, uint8_t velocity) {
        add(from, 2, {static_cast<uint8_t>(0x90 | part.channel), key, velocity});
        add(from + ticks, 1, {static_cast<uint8_t>(0x80 | part.channel), key, 0});
    }
};

constexpr uint32_t barTick(unsigned bar) {
    return bar * beatsPerBar * ticksPerBeat;
}
constexpr uint32_t beatTicks(float beats) {
    return static_cast<uint32_t>(beats * ticksPerBeat + 0.5f);
}

// A small, fixed variation of loudness, so repeated notes do not sound struck by a machine.
uint8_t velocity(uint8_t base, uint32_t tick) {
    const uint32_t mixed = (tick / 120 + 7) * 2654435761u;
    return static_cast<uint8_t>(base + (mixed >> 28) % 7 - 3);
}

Track partTrack(const Part& part) {
    Track track;
    std::string name = part.name;
    std::vector<uint8_t> meta = {0xFF, 0x03, static_cast<uint8_t>(name.size())};
    meta.insert(meta.end(), name.begin(), name.end());
    track.add(0, 0, meta);
    if (part.channel != drums.channel) track.add(0, 0, {static_cast<uint8_t>(0xC0 | part.channel), part.program});
    track.add(0, 0, {static_cast<uint8_t>(0xB0 | part.channel), 7, part.volume});
    return track;
}

// The pad holds each of its three lines across the bar line while the note stays the same.
Track padTrack() {
    Track track = partTrack(pad);
    for (unsigned line = 0; line < 3; ++line) {
        unsigned from = 0;
        for (unsigned bar = 1; bar <= bars; ++bar) {
            if (bar < bars && progression[bar].pad[line] == progression[from].pad[line]) continue;
            track.note(pad, barTick(from), barTick(bar) - barTick(from), progression[from].pad[line], 96);
            from = bar;
        }
    }
    return track;
}

// The root for three beats, and the fifth above leading on, but for the opening and the
// close, where it only holds the root.
Track bassTrack() {
    Track track = partTrack(bass);
    for (unsigned bar = 0; bar < bars; ++bar) {
        const uint8_t root = progression[bar].root;
        const uint32_t at = barTick(bar);
        if (bar < 4 || bar >= 20) {
            track.note(bass, at, barTick(1) - beatTicks(0.25f), root, velocity(100, at));
        } else {
            track.note(bass, at, beatTicks(2.75f), root, velocity(104, at));
            track.note(bass, at + beatTicks(3), beatTicks(0.9f), root + 7, velocity(88, at + 1));
        }
    }
    return track;
}

Track melodyTrack() {
    Track track = partTrack(melody);
    for (const MelodyBar& bar : tune)
        for (const Tone& tone : bar.tones) {
            if (tone.beats == 0) continue;
            const uint32_t at = barTick(bar.bar) + beatTicks(tone.beat);
            // A breath between notes, so each is struck anew.
            track.note(melody, at, beatTicks(tone.beats) - ticksPerBeat / 16, tone.key, velocity(108, at));
        }
    return track;
}

// The pad's chord broken over the bar on beats 1, 2.5 and 3.5, 24 keys up (an octave
// above the pad as the bank sounds the celesta), each note a beat: two at once at most.
Track glimmerTrack() {
    Track track = partTrack(glimmer);
    constexpr float beats[3] = {0, 1.5f, 2.5f};
    for (unsigned bar = 0; bar < bars; ++bar)
        for (unsigned i = 0; i < 3; ++i) {
            const uint32_t at = barTick(bar) + beatTicks(beats[i]);
            const uint8_t key = progression[bar].pad[(bar + i) % 3] + 24;
            track.note(glimmer, at, ticksPerBeat, key, velocity(bar % 2 ? 72 : 80, at));
        }
    return track;
}

// The off-beats of the two strains, softer on the second of each pair of beats.
Track drumTrack() {
    Track track = partTrack(drums);
    for (unsigned bar = 4; bar < 20; ++bar)
        for (unsigned beat = 0; beat < beatsPerBar; ++beat) {
            const uint32_t at = barTick(bar) + beat * ticksPerBeat + ticksPerBeat / 2;
            track.note(drums, at, ticksPerBeat / 4, closedHiHat, velocity(beat % 2 ? 64 : 80, at));
        }
    return track;
}

// The tempo and metre, and the name.
Track conductorTrack() {
    Track track;
    const std::string title = "Harbour Lights";
    std::vector<uint8_t> name = {0xFF, 0x03, static_cast<uint8_t>(title.size())};
    name.insert(name.end(), title.begin(), title.end());
    track.add(0, 0, name);
    constexpr uint32_t microsecondsPerBeat = 60'000'000 / beatsPerMinute;
    track.add(0, 0,
              {0xFF, 0x51, 3, uint8_t(microsecondsPerBeat >> 16), uint8_t(microsecondsPerBeat >> 8),
               uint8_t(microsecondsPerBeat)});
    track.add(0, 0, {0xFF, 0x58, 4, beatsPerBar, 2, 24, 8});
    return track;
}

void putBig(std::vector<uint8_t>& out, uint32_t value, unsigned bytes) {
    for (unsigned i = bytes; i-- > 0;) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void putVariable(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t groups[5];
    unsigned count = 0;
    do {
        groups[count++] = value & 0x7F;
        value >>= 7;
    } while (value);
    while (count-- > 1) out.push_back(groups[count] | 0x80);
    out.push_back(groups[0]);
}

// Every track ends at the tune's last tick, so the tune's length is its 24 bars exactly
// and it loops on the beat.
std::vector<uint8_t> trackChunk(Track track) {
    std::stable_sort(track.events.begin(), track.events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::vector<uint8_t> body;
    uint32_t now = 0;
    for (const Event& e : track.events) {
        putVariable(body, e.tick - now);
        now = e.tick;
        body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    }
    putVariable(body, tuneTicks - now);
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
    std::vector<uint8_t> chunk = {'M', 'T', 'r', 'k'};
    putBig(chunk, static_cast<uint32_t>(body.size()), 4);
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

std::vector<uint8_t> midiFile() {
    const std::vector<Track> tracks = {conductorTrack(), padTrack(),     bassTrack(),
                                       melodyTrack(),    glimmerTrack(), drumTrack()};
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    putBig(file, static_cast<uint32_t>(tracks.size()), 2);
    putBig(file, ticksPerBeat, 2);
    for (const Track& track : tracks) {
        const std::vector<uint8_t> chunk = trackChunk(track);
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    return file;
}

uint32_t littleLong(const std::vector<uint8_t>& bytes, size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24;
}

// The WAD's GENMIDI lump as it stands: its directory's entries are an offset, a size and
// a name of 8 bytes padded with NULs.
std::vector<uint8_t> genmidiLump(const std::filesystem::path& wad) {
    const std::vector<uint8_t> bytes = readWholeFile(wad, FileLimit{64u << 20, "a WAD"});
    if (bytes.size() < 12 || (std::memcmp(bytes.data(), "IWAD", 4) && std::memcmp(bytes.data(), "PWAD", 4)))
        throw InputError(wad.string(), "not a WAD: no IWAD or PWAD at the start");
    const uint32_t lumps = littleLong(bytes, 4), directory = littleLong(bytes, 8);
    for (uint64_t entry = directory; entry + 16 <= bytes.size() && entry < directory + uint64_t{lumps} * 16;
         entry += 16) {
        if (std::memcmp(&bytes[entry + 8], "GENMIDI\0", 8)) continue;
        const uint32_t offset = littleLong(bytes, entry), size = littleLong(bytes, entry + 4);
        if (offset > bytes.size() || size > bytes.size() - offset)
            throw InputError(wad.string(), "the GENMIDI lump lies past the file's end");
        return {bytes.begin() + offset, bytes.begin() + offset + size};
    }
    throw InputError(wad.string(), "a WAD without a GENMIDI lump");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: compose_harbour_tune FOLDER [WAD]\n");
        return 2;
    }
    try {
        const std::filesystem::path folder = argv[1];
        const std::filesystem::path wad = argc == 3 ? argv[2] : authoring::defaultBankFiles[0];
        std::filesystem::create_directories(folder);
        writeFileAtomically(folder / "genmidi.op2", genmidiLump(wad));
        writeFileAtomically(folder / "tune.mid", midiFile());
    } catch (const std::exception& fault) {
        std::fprintf(stderr, "compose_harbour_tune: %s\n", fault.what());
        return 1;
    }
    return 0;
}
