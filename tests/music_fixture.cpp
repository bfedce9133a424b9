#include "music_fixture.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>

#include "music/music_stream.h"

namespace fixture {

namespace {

void quantity(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = value & 0x7F;
        value >>= 7;
    } while (value);
    while (n-- > 0) out.push_back(static_cast<uint8_t>(groups[n] | (n ? 0x80 : 0)));
}

void bigLong(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void littleLong(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

MidiTrack& MidiTrack::event(uint32_t delta, std::initializer_list<uint8_t> b) {
    quantity(bytes, delta);
    bytes.insert(bytes.end(), b);
    return *this;
}

MidiTrack& MidiTrack::tempo(uint32_t delta, uint32_t us) {
    return event(delta, {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
}

MidiTrack& MidiTrack::sysex(uint32_t delta, std::initializer_list<uint8_t> b) {
    quantity(bytes, delta);
    bytes.push_back(0xF0);
    quantity(bytes, static_cast<uint32_t>(b.size()));
    bytes.insert(bytes.end(), b);
    return *this;
}

MidiTrack& MidiTrack::meta(uint32_t delta, uint8_t type, const std::string& text) {
    quantity(bytes, delta);
    bytes.insert(bytes.end(), {0xFF, type});
    quantity(bytes, static_cast<uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
}

MidiTrack& MidiTrack::end(uint32_t delta) {
    return event(delta, {0xFF, 0x2F, 0x00});
}

std::vector<uint8_t> midiFile(uint16_t format, uint16_t division, const std::vector<MidiTrack>& tracks) {
    std::vector<uint8_t> out = {'M',
                                'T',
                                'h',
                                'd',
                                0,
                                0,
                                0,
                                6,
                                0,
                                uint8_t(format),
                                0,
                                uint8_t(tracks.size()),
                                uint8_t(division >> 8),
                                uint8_t(division)};
    for (const MidiTrack& track : tracks) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        bigLong(out, static_cast<uint32_t>(track.bytes.size()));
        out.insert(out.end(), track.bytes.begin(), track.bytes.end());
    }
    return out;
}

std::vector<uint8_t> genmidiBank() {
    std::vector<uint8_t> out = {'#', 'O', 'P', 'L', '_', 'I', 'I', '#'};
    for (unsigned i = 0; i < 175; ++i) {
        const bool drum = i >= 128;
        uint8_t instrument[36] = {};
        instrument[0] = drum ? 1 : 0;  // fixed pitch
        instrument[2] = 128;
        instrument[3] = drum ? uint8_t(40 + i - 128) : 0;
        uint8_t* voice = instrument + 4;
        voice[0] = drum ? uint8_t(0x80 + i - 128) : uint8_t(i);  // modulator 0x20
        voice[1] = 0xF2;                                         // attack, decay
        voice[2] = 0x54;                                         // sustain, release
        voice[5] = 0x10;                                         // modulator level
        voice[6] = 0x0E;                                         // feedback 7, FM
        voice[7] = 0x21;                                         // carrier 0x20
        voice[8] = 0xF1;
        voice[9] = 0x53;
        voice[11] = 0x40;  // carrier key scale
        voice[12] = 0x00;  // carrier level: loudest
        if (i == 1) voice[14] = 12;
        out.insert(out.end(), instrument, instrument + 36);
    }
    for (unsigned i = 0; i < 175; ++i) {
        char name[32] = {};
        std::snprintf(name, sizeof name, "instrument %u", i);
        out.insert(out.end(), name, name + 32);
    }
    return out;
}

std::vector<uint8_t> wadWith(const std::vector<uint8_t>& genmidi) {
    const std::vector<uint8_t> other = {1, 2, 3, 4};
    std::vector<uint8_t> out = {'P', 'W', 'A', 'D'};
    littleLong(out, 3);
    littleLong(out, uint32_t(12 + 2 * other.size() + genmidi.size()));
    const uint32_t first = 12, lump = uint32_t(12 + other.size()), last = uint32_t(lump + genmidi.size());
    out.insert(out.end(), other.begin(), other.end());
    out.insert(out.end(), genmidi.begin(), genmidi.end());
    out.insert(out.end(), other.begin(), other.end());
    const std::pair<uint32_t, const char*> entries[] = {{first, "PLAYPAL"}, {lump, "GENMIDI"}, {last, "COLORMAP"}};
    for (const auto& [at, name] : entries) {
        littleLong(out, at);
        littleLong(out, std::strcmp(name, "GENMIDI") ? uint32_t(other.size()) : uint32_t(genmidi.size()));
        char padded[8] = {};
        std::memcpy(padded, name, std::strlen(name));
        out.insert(out.end(), padded, padded + 8);
    }
    return out;
}

std::vector<uint8_t> denseGeneralMidiTune(unsigned notes, unsigned seconds) {
    // 480 ticks a quarter at 120 a minute: 960 ticks a second. Each channel gets its share
    // of the notes, evenly spread, each note held for three quarters of the gap to the next.
    constexpr unsigned channels = 9;
    const uint64_t span = uint64_t{seconds} * 960;
    std::vector<MidiTrack> tracks(1);
    tracks[0].tempo(0, 500000).end(0);
    for (unsigned c = 0; c < channels; ++c) {
        const uint8_t channel = c == 8 ? 9 : uint8_t(c);
        const unsigned count = notes / channels + (c < notes % channels);
        MidiTrack track;
        uint64_t now = 0;
        track.event(0, {uint8_t(0xC0 | channel), uint8_t(c * 8)});
        for (unsigned n = 0; n < count; ++n) {
            const uint64_t start = span * n / count + c * 7, gap = span / count;
            const uint8_t key = channel == 9 ? uint8_t(35 + (n * 7) % 47) : uint8_t(36 + (n * 5 + c * 3) % 48);
            if (n % 64 == 63 && channel != 9)
                track.event(uint32_t(start - now), {uint8_t(0xC0 | channel), uint8_t((c * 8 + n) % 128)});
            else
                track.event(uint32_t(start - now), {uint8_t(0xE0 | channel), 0, uint8_t(64 + n % 8)});
            track.event(0, {uint8_t(0x90 | channel), key, uint8_t(60 + n % 60)});
            track.event(uint32_t(gap * 3 / 4), {uint8_t(0x80 | channel), key, 64});
            now = start + gap * 3 / 4;
        }
        track.end(0);
        tracks.push_back(track);
    }
    return midiFile(1, 480, tracks);
}

std::vector<uint8_t> sineVoiceDro(uint32_t onMs, uint32_t offMs, uint8_t sustainRelease) {
    return dro2File({{0, 0x20, 0x01},
                     {0, 0x40, 0x3F},
                     {0, 0x23, 0x01},
                     {0, 0x43, 0x00},
                     {0, 0x63, 0xF0},
                     {0, 0x83, sustainRelease},
                     {0, 0xC0, 0x00},
                     {0, 0xA0, 0x98},
                     {onMs, 0xB0, 0x31},
                     {offMs, 0xB0, 0x11}});
}

std::vector<uint8_t> dro2File(const std::vector<TimedWrite>& writes) {
    // The register codes: a table of the registers used; codes 0x7E and 0x7F are the short
    // and long delays (1-256 ms, and 256 ms times 1-256).
    std::map<uint8_t, uint8_t> codes;
    std::vector<uint8_t> table;
    for (const TimedWrite& w : writes)
        if (codes.try_emplace(w.reg, uint8_t(table.size())).second) table.push_back(w.reg);
    if (table.size() > 0x7E) throw std::logic_error("too many registers for one DRO code table");
    std::vector<uint8_t> pairs;
    uint32_t now = 0;
    for (const TimedWrite& w : writes) {
        if (w.tick < now) throw std::logic_error("DRO writes out of time order");
        uint32_t delay = w.tick - now;
        now = w.tick;
        while (delay >= 256) {
            const uint32_t blocks = std::min<uint32_t>(delay / 256, 256);
            pairs.insert(pairs.end(), {0x7F, uint8_t(blocks - 1)});
            delay -= blocks * 256;
        }
        if (delay) pairs.insert(pairs.end(), {0x7E, uint8_t(delay - 1)});
        pairs.insert(pairs.end(), {codes[w.reg], w.value});
    }
    std::vector<uint8_t> out = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L', 2, 0, 0, 0};
    littleLong(out, uint32_t(pairs.size() / 2));
    littleLong(out, now);
    out.insert(out.end(),
               {0 /* OPL2 */, 0 /* interleaved */, 0 /* no compression */, 0x7E, 0x7F, uint8_t(table.size())});
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), pairs.begin(), pairs.end());
    return out;
}

std::vector<uint8_t> imfFile(const std::vector<TimedWrite>& writes) {
    // Each entry is the register, the value and the delay before the next entry.
    std::vector<uint8_t> entries;
    for (size_t i = 0; i < writes.size(); ++i) {
        const uint32_t delay = i + 1 < writes.size() ? writes[i + 1].tick - writes[i].tick : 0;
        entries.insert(entries.end(), {writes[i].reg, writes[i].value, uint8_t(delay), uint8_t(delay >> 8)});
    }
    std::vector<uint8_t> out = {uint8_t(entries.size()), uint8_t(entries.size() >> 8)};
    out.insert(out.end(), entries.begin(), entries.end());
    // The games' files go on with a footer (a title, a composer); AdPlug takes a file whose
    // entries end with the file for no IMF.
    out.insert(out.end(), {0, 0});
    return out;
}

std::vector<TimedWrite> blockWrites(const std::vector<uint8_t>& bytes) {
    MusicBlockView block;
    if (openMusicBlock(bytes.data(), uint32_t(bytes.size()), block) != MusicFault::None)
        throw std::logic_error("not a music block");
    std::vector<TimedWrite> writes;
    MusicCursor cursor{};
    uint32_t tick = 0;
    for (;;) {
        const MusicStep step = nextMusicStep(block, cursor);
        if (step.kind == MusicStepKind::End) return writes;
        if (step.kind == MusicStepKind::Fault) throw std::logic_error(musicFaultText(step.fault));
        if (step.kind == MusicStepKind::Wait) {
            tick += step.ticks;
        } else {
            writes.push_back({tick, step.reg, step.value});
        }
    }
}

}  // namespace fixture
