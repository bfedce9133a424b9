#include "authoring/music/midi_file.h"

#include <algorithm>

#include "common/input_error.h"

namespace authoring {

namespace {

uint32_t bigLong(std::span<const uint8_t> b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
uint16_t bigWord(std::span<const uint8_t> b, size_t at) {
    return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}

// A track's event, before the tempo map turns its tick into seconds.
struct TickedEvent {
    uint64_t tick;
    uint32_t order;  // track, then place in the track: ties keep the file's order
    uint32_t tempo;  // a tempo change (microseconds per quarter note), or 0 for a message
    uint8_t status, data1, data2;
};

class TrackReader {
public:
    TrackReader(std::span<const uint8_t> bytes, size_t start, size_t end, unsigned track, const std::string& name)
        : bytes_(bytes), at_(start), end_(end), track_(track), name_(name) {}

    bool more() const { return at_ < end_; }
    size_t at() const { return at_; }

    [[noreturn]] void fail(const std::string& what, size_t where) const {
        throw InputError(name_, "track " + std::to_string(track_) + ", byte " + std::to_string(where) + ": " + what);
    }
    uint8_t byte() {
        if (at_ >= end_) fail("the track ends inside an event", at_);
        return bytes_[at_++];
    }
    // Variable-length quantities are at most four bytes of seven bits.
    uint32_t quantity() {
        const size_t start = at_;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const uint8_t b = byte();
            value = value << 7 | (b & 0x7F);
            if (!(b & 0x80)) return value;
        }
        fail("a variable-length number longer than four bytes", start);
    }
    void skip(uint32_t count) {
        if (count > end_ - at_) fail("an event of " + std::to_string(count) + " bytes runs past the track's end", at_);
        at_ += count;
    }
    std::span<const uint8_t> take(uint32_t count) {
        const size_t start = at_;
        skip(count);
        return bytes_.subspan(start, count);
    }

private:
    std::span<const uint8_t> bytes_;
    size_t at_, end_;
    unsigned track_;
    const std::string& name_;
};

// Reads one track into `events`; returns the tick of its end.
uint64_t readTrack(TrackReader& track, uint32_t trackIndex, std::vector<TickedEvent>& events) {
    uint64_t tick = 0;
    uint8_t running = 0;
    uint32_t order = trackIndex << 24;
    while (track.more()) {
        tick += track.quantity();
        const size_t start = track.at();
        uint8_t status = track.byte();
        if (status == 0xFF) {
            const uint8_t type = track.byte();
            const uint32_t length = track.quantity();
            const std::span<const uint8_t> data = track.take(length);
            if (type == 0x2F) return tick;  // end of track
            if (type == 0x51) {
                if (length != 3) track.fail("a tempo change of " + std::to_string(length) + " bytes, not 3", start);
                const uint32_t tempo = uint32_t{data[0]} << 16 | data[1] << 8 | data[2];
                if (tempo == 0) track.fail("a tempo of 0 microseconds per quarter note", start);
                events.push_back({tick, order++, tempo, 0, 0, 0});
            }
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {  // system exclusive, or its continuation
            track.skip(track.quantity());
            continue;
        }
        if (status >= 0xF1) track.fail("a system message that a MIDI file cannot hold", start);
        uint8_t data1;
        if (status < 0x80) {
            // Running status: the byte is the first data byte of a message like the last.
            if (!running) track.fail("a data byte with no status before it", start);
            data1 = status;
            status = running;
        } else {
            running = status;
            data1 = track.byte();
        }
        const uint8_t kind = status & 0xF0;
        const bool twoBytes = kind != 0xC0 && kind != 0xD0;
        const uint8_t data2 = twoBytes ? track.byte() : 0;
        if ((data1 | data2) & 0x80) track.fail("a data byte of 128 or more in a channel message", start);
        events.push_back({tick, order++, 0, status, data1, data2});
    }
    return tick;
}

}  // namespace

bool isMidiFile(std::span<const uint8_t> bytes) {
    return bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, "MThd");
}

MidiTune readMidiFile(std::span<const uint8_t> bytes, const std::string& name) {
    if (!isMidiFile(bytes)) throw InputError(name, "not a MIDI file: no MThd at the start");
    if (bytes.size() < 14) throw InputError(name, "a MIDI file cut short: the header needs 14 bytes");
    const uint32_t headerLength = bigLong(bytes, 4);
    if (headerLength < 6) throw InputError(name, "a MIDI header of " + std::to_string(headerLength) + " bytes, not 6");
    MidiTune tune{bigWord(bytes, 8), bigWord(bytes, 10), {}, {0, 1}, 0};
    const uint16_t division = bigWord(bytes, 12);
    if (tune.format > 1)
        throw InputError(name, "a MIDI file of format " + std::to_string(tune.format) +
                                   "; retrace plays formats 0 and 1, whose tracks sound together");
    if (division == 0) throw InputError(name, "a MIDI file of 0 ticks per quarter note");

    std::vector<TickedEvent> events;
    uint64_t endTick = 0;
    size_t at = 8 + size_t{headerLength};
    unsigned found = 0;
    while (found < tune.tracks) {
        if (at + 8 > bytes.size())
            throw InputError(name, "a MIDI file cut short: the header names " + std::to_string(tune.tracks) +
                                       " tracks, the file ends after " + std::to_string(found));
        const uint32_t length = bigLong(bytes, at + 4);
        const size_t start = at + 8;
        if (length > bytes.size() - start)
            throw InputError(name, "a MIDI file cut short: track " + std::to_string(found + 1) + " is " +
                                       std::to_string(length) + " bytes, the file holds " +
                                       std::to_string(bytes.size() - start) + " after its header");
        // Chunks of other kinds are to be skipped, as the format allows.
        if (std::equal(bytes.begin() + at, bytes.begin() + at + 4, "MTrk")) {
            ++found;
            TrackReader track(bytes, start, start + length, found, name);
            endTick = std::max(endTick, readTrack(track, found, events));
        }
        at = start + length;
    }
    std::stable_sort(events.begin(), events.end(), [](const TickedEvent& a, const TickedEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });

    // Seconds = sum of ticks * tempo / (division * 1 000 000) for metrical time; with SMPTE
    // time (the high byte negative) ticks / (frames a second * ticks a frame), 29 standing
    // for 30000/1001 frames a second.
    const bool smpte = division & 0x8000;
    uint64_t denominator = uint64_t{division} * 1000000;
    unsigned __int128 scale = 1;
    if (smpte) {
        const int frames = -static_cast<int8_t>(division >> 8);
        const unsigned ticksPerFrame = division & 0xFF;
        if (ticksPerFrame == 0) throw InputError(name, "a MIDI file of 0 ticks per SMPTE frame");
        denominator = frames == 29 ? uint64_t{30000} * ticksPerFrame : uint64_t(frames) * ticksPerFrame;
        scale = frames == 29 ? 1001 : 1;
    }
    uint32_t tempo = 500000;  // 120 quarter notes a minute until the file says otherwise
    uint64_t lastTick = 0;
    unsigned __int128 elapsed = 0;
    auto advance = [&](uint64_t tick) {
        elapsed += static_cast<unsigned __int128>(tick - lastTick) * (smpte ? scale : tempo);
        lastTick = tick;
    };
    for (const TickedEvent& e : events) {
        advance(e.tick);
        if (e.tempo) {
            if (!smpte) tempo = e.tempo;
            ++tune.tempoChanges;
            continue;
        }
        tune.messages.push_back({{elapsed, denominator}, e.status, e.data1, e.data2});
    }
    advance(std::max(endTick, lastTick));
    tune.end = {elapsed, denominator};
    return tune;
}

}  // namespace authoring
