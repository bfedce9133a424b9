#pragma once
// Reading a music block (music_block.h) from a plain byte pointer: its header checked
// against its length, then the event stream walked one OPL2 write or wait at a time, with
// MusicInstrument expanded into its 11 writes. Header-only and freestanding, so that any
// machine's driver and the tools share one reading of the format.
//
//   MusicBlockView block;
//   if (openMusicBlock(bytes, length, block) != MusicFault::None) ...;
//   MusicCursor cursor{};
//   for (MusicStep step = nextMusicStep(block, cursor); step.kind != MusicStepKind::End; ...)
//
// A fault found on the way (an instrument the table lacks, a wait of 0, the stream's end
// reached without MusicEnd) is a step of kind Fault, with `fault` and the cursor at the
// event that holds it.
#include <stdint.h>

#include "music/music_block.h"

enum class MusicFault : uint8_t {
    None,
    TooShort,         // fewer bytes than a header
    BadMagic,         // the block does not start with musicMagic
    BadVersion,       // a version other than musicVersion
    SizesPastEnd,     // the instrument table and stream reach past the bytes given
    LoopPastEnd,      // loopOffset beyond the stream
    TickTooFast,      // a pitDivisor below fastestMusicPitDivisor, which the player refuses
    NoInstrument,     // MusicInstrument names an instrument the table lacks
    NoVoice,          // MusicInstrument names a voice beyond the ninth
    ZeroWait,         // MusicWait 0 or MusicLongWait 0 0
    UnknownEvent,     // a byte between musicHighestRegister and MusicInstrument
    EventPastEnd,     // an event's operands run past the stream's end
    NeverEnds,        // the stream's bytes end without MusicEnd
    LoopWithoutWait,  // a looping tune whose loop holds no wait would replay forever at once
};

// What each fault means, for messages.
inline const char* musicFaultText(MusicFault fault) {
    switch (fault) {
        case MusicFault::None:
            return "no fault";
        case MusicFault::TooShort:
            return "shorter than the 20-byte music header";
        case MusicFault::BadMagic:
            return "no RTMU signature at the start of the music block";
        case MusicFault::BadVersion:
            return "a music block version this player does not know";
        case MusicFault::SizesPastEnd:
            return "the instrument table and event stream reach past the block's end";
        case MusicFault::LoopPastEnd:
            return "the loop offset lies beyond the event stream";
        case MusicFault::TickTooFast:
            return "a timer faster than 2000 ticks a second (a PIT divisor below 596)";
        case MusicFault::NoInstrument:
            return "MusicInstrument names an instrument the table does not hold";
        case MusicFault::NoVoice:
            return "MusicInstrument names a voice beyond the nine of an OPL2";
        case MusicFault::ZeroWait:
            return "a wait of 0 ticks";
        case MusicFault::UnknownEvent:
            return "a byte that is neither an OPL2 register nor an event";
        case MusicFault::EventPastEnd:
            return "an event runs past the end of the stream";
        case MusicFault::NeverEnds:
            return "the stream ends without MusicEnd";
        case MusicFault::LoopWithoutWait:
            return "the tune loops through a part without a single wait";
    }
    return "an unknown fault";
}

struct MusicBlockView {
    MusicHeader header;
    const uint8_t* instruments;  // header.instrumentCount * musicInstrumentBytes
    const uint8_t* stream;       // header.streamBytes
    // Bytes the block takes: header, table and stream.
    uint32_t blockBytes;
};

// Checks the header, the version, the tick's rate and that the table and stream lie
// within `length`.
inline MusicFault openMusicBlock(const uint8_t* bytes, uint32_t length, MusicBlockView& block) {
    if (length < sizeof(MusicHeader)) return MusicFault::TooShort;
    uint8_t* header = reinterpret_cast<uint8_t*>(&block.header);
    for (uint32_t i = 0; i < sizeof(MusicHeader); ++i) header[i] = bytes[i];
    if (block.header.magic != musicMagic) return MusicFault::BadMagic;
    if (block.header.version != musicVersion) return MusicFault::BadVersion;
    if (block.header.pitDivisor != 0 && block.header.pitDivisor < fastestMusicPitDivisor)
        return MusicFault::TickTooFast;
    const uint32_t table = uint32_t{block.header.instrumentCount} * musicInstrumentBytes;
    const uint32_t room = length - sizeof(MusicHeader);
    if (table > room || block.header.streamBytes > room - table) return MusicFault::SizesPastEnd;
    if ((block.header.flags & MusicLoops) && block.header.loopOffset >= block.header.streamBytes)
        return MusicFault::LoopPastEnd;
    block.instruments = bytes + sizeof(MusicHeader);
    block.stream = block.instruments + table;
    block.blockBytes = sizeof(MusicHeader) + table + block.header.streamBytes;
    return MusicFault::None;
}

// The register each byte of an instrument goes to on voice `voice`, in the table's order.
inline uint8_t musicInstrumentRegister(uint8_t voice, uint8_t index) {
    static constexpr uint8_t operatorRegisters[5] = {0x20, 0x40, 0x60, 0x80, 0xE0};
    if (index == musicInstrumentBytes - 1) return static_cast<uint8_t>(0xC0 + voice);
    const uint8_t carrier = index >= 5 ? 3 : 0;
    return static_cast<uint8_t>(operatorRegisters[index % 5] + musicOperatorOffsets[voice] + carrier);
}

struct MusicCursor {
    uint32_t offset;           // the next event's first byte in the stream
    uint8_t instrumentWrites;  // writes of a MusicInstrument still to come, 0 when none
    uint8_t voice;             // the voice and instrument being loaded
    uint8_t instrument;
};

enum class MusicStepKind : uint8_t { Write, Wait, End, Fault };

struct MusicStep {
    MusicStepKind kind;
    uint8_t reg;  // Write: the register and its value
    uint8_t value;
    uint16_t ticks;  // Wait: 1 to 65535
    MusicFault fault;
};

// The next write, wait or end. At MusicEnd the cursor stays on it; a looping driver sets
// cursor.offset to header.loopOffset and goes on.
inline MusicStep nextMusicStep(const MusicBlockView& block, MusicCursor& cursor) {
    MusicStep step{MusicStepKind::Write, 0, 0, 0, MusicFault::None};
    if (cursor.instrumentWrites > 0) {
        const uint8_t index = static_cast<uint8_t>(musicInstrumentBytes - cursor.instrumentWrites);
        step.reg = musicInstrumentRegister(cursor.voice, index);
        step.value = block.instruments[uint32_t{cursor.instrument} * musicInstrumentBytes + index];
        --cursor.instrumentWrites;
        return step;
    }
    const uint32_t left = block.header.streamBytes - cursor.offset;
    auto fault = [&](MusicFault why) {
        step.kind = MusicStepKind::Fault;
        step.fault = why;
        return step;
    };
    if (cursor.offset >= block.header.streamBytes) return fault(MusicFault::NeverEnds);
    const uint8_t* event = block.stream + cursor.offset;
    switch (event[0]) {
        case MusicEnd:
            step.kind = MusicStepKind::End;
            return step;
        case MusicWait:
            if (left < 2) return fault(MusicFault::EventPastEnd);
            if (event[1] == 0) return fault(MusicFault::ZeroWait);
            step.kind = MusicStepKind::Wait;
            step.ticks = event[1];
            cursor.offset += 2;
            return step;
        case MusicLongWait:
            if (left < 3) return fault(MusicFault::EventPastEnd);
            step.ticks = static_cast<uint16_t>(event[1] | event[2] << 8);
            if (step.ticks == 0) return fault(MusicFault::ZeroWait);
            step.kind = MusicStepKind::Wait;
            cursor.offset += 3;
            return step;
        case MusicInstrument:
            if (left < 3) return fault(MusicFault::EventPastEnd);
            if (event[1] >= musicVoices) return fault(MusicFault::NoVoice);
            if (event[2] >= block.header.instrumentCount) return fault(MusicFault::NoInstrument);
            cursor.voice = event[1];
            cursor.instrument = event[2];
            cursor.instrumentWrites = musicInstrumentBytes;
            cursor.offset += 3;
            return nextMusicStep(block, cursor);
        default:
            if (event[0] > musicHighestRegister) return fault(MusicFault::UnknownEvent);
            if (left < 2) return fault(MusicFault::EventPastEnd);
            step.reg = event[0];
            step.value = event[1];
            cursor.offset += 2;
            return step;
    }
}

// What a whole walk of the stream finds, from its start to MusicEnd.
struct MusicSummary {
    uint32_t writes;      // register writes, those of MusicInstrument included
    uint32_t events;      // events in the stream: writes, waits, instrument loads, the end
    uint32_t ticks;       // the tune's length up to MusicEnd
    uint32_t loopTicks;   // of which the part from loopOffset on
    uint16_t voicesUsed;  // bit v: voice v was keyed on (0xB0 + v bit 5, or a drum of 0xBD)
    // The most writes between two waits: what one timer interrupt may have to make, each
    // write taking the card's delays after the index and the data.
    uint32_t mostWritesAtOnce;
    MusicFault fault;
    uint32_t faultOffset;  // where in the stream the fault lies
};

// Walks the stream once. The loop offset must fall on the start of an event.
inline MusicSummary summariseMusic(const MusicBlockView& block) {
    MusicSummary summary{0, 0, 0, 0, 0, 0, MusicFault::None, 0};
    MusicCursor cursor{0, 0, 0, 0};
    uint32_t writesAtOnce = 0;
    bool loopFound = !(block.header.flags & MusicLoops);
    for (;;) {
        if (cursor.instrumentWrites == 0) {
            if (cursor.offset == block.header.loopOffset) loopFound = true;
            if (cursor.offset > block.header.loopOffset && !loopFound) {
                summary.fault = MusicFault::LoopPastEnd;
                summary.faultOffset = block.header.loopOffset;
                return summary;
            }
            ++summary.events;
        }
        const uint32_t at = cursor.offset;
        const MusicStep step = nextMusicStep(block, cursor);
        if (step.kind == MusicStepKind::Fault) {
            summary.fault = step.fault;
            summary.faultOffset = at;
            return summary;
        }
        if (step.kind == MusicStepKind::End) break;
        if (step.kind == MusicStepKind::Wait) {
            writesAtOnce = 0;
            summary.ticks += step.ticks;
            if (at >= block.header.loopOffset) summary.loopTicks += step.ticks;
            continue;
        }
        ++summary.writes;
        if (++writesAtOnce > summary.mostWritesAtOnce) summary.mostWritesAtOnce = writesAtOnce;
        if (step.reg >= 0xB0 && step.reg <= 0xB8 && (step.value & 0x20))
            summary.voicesUsed = static_cast<uint16_t>(summary.voicesUsed | 1u << (step.reg - 0xB0));
        // In rhythm mode the drums sound on voices 6 (bass drum), 7 (snare, hi-hat) and 8
        // (tom, cymbal), struck by the bits of 0xBD.
        if (step.reg == 0xBD && (step.value & 0x20)) {
            if (step.value & 0x10) summary.voicesUsed = static_cast<uint16_t>(summary.voicesUsed | 1u << 6);
            if (step.value & 0x09) summary.voicesUsed = static_cast<uint16_t>(summary.voicesUsed | 1u << 7);
            if (step.value & 0x06) summary.voicesUsed = static_cast<uint16_t>(summary.voicesUsed | 1u << 8);
        }
    }
    if ((block.header.flags & MusicLoops) && summary.loopTicks == 0) {
        summary.fault = MusicFault::LoopWithoutWait;
        summary.faultOffset = block.header.loopOffset;
    }
    return summary;
}
