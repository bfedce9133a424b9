#include "authoring/music/opl_tune.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

#include "music/music_stream.h"

namespace authoring {

double musicTicksPerSecond(uint16_t pitDivisor) {
    const double divisor = pitDivisor == 0 ? 65536.0 : pitDivisor;
    return double(pitClockNumerator) / pitClockDenominator / divisor;
}

uint32_t musicTickAt(double seconds, uint16_t pitDivisor) {
    return static_cast<uint32_t>(std::llround(seconds * musicTicksPerSecond(pitDivisor)));
}

namespace {

void putWait(std::vector<uint8_t>& stream, uint32_t ticks) {
    while (ticks > 0) {
        const uint32_t step = std::min<uint32_t>(ticks, 0xFFFF);
        if (step <= 0xFF) {
            stream.insert(stream.end(), {MusicWait, static_cast<uint8_t>(step)});
        } else {
            stream.insert(stream.end(), {MusicLongWait, static_cast<uint8_t>(step), static_cast<uint8_t>(step >> 8)});
        }
        ticks -= step;
    }
}

}  // namespace

std::vector<uint8_t> encodeMusicBlock(const OplTune& tune, bool loop) {
    if (tune.instruments.size() > 255) throw std::logic_error("a music block holds at most 255 instruments");
    std::vector<uint8_t> stream;
    uint32_t now = 0, loopOffset = 0;
    for (size_t i = 0; i < tune.events.size(); ++i) {
        const OplEvent& e = tune.events[i];
        if (i == tune.loopEvent) loopOffset = static_cast<uint32_t>(stream.size());
        if (e.tick < now) throw std::logic_error("music events out of time order");
        putWait(stream, e.tick - now);
        now = e.tick;
        if (e.kind == OplEvent::Load) {
            stream.insert(stream.end(), {MusicInstrument, e.target, e.value});
        } else {
            if (e.target == 0 || e.target > musicHighestRegister)
                throw std::logic_error("a write to a register the stream cannot name");
            stream.insert(stream.end(), {e.target, e.value});
        }
    }
    if (tune.loopEvent >= tune.events.size()) loopOffset = static_cast<uint32_t>(stream.size());
    putWait(stream, tune.endTick > now ? tune.endTick - now : 0);
    stream.push_back(MusicEnd);

    MusicHeader header{};
    header.magic = musicMagic;
    header.version = musicVersion;
    header.pitDivisor = tune.pitDivisor;
    header.flags = loop ? MusicLoops : 0;
    header.instrumentCount = static_cast<uint8_t>(tune.instruments.size());
    header.streamBytes = static_cast<uint32_t>(stream.size());
    header.loopOffset = loop ? loopOffset : 0;
    header.notesDropped = static_cast<uint16_t>(std::min<uint32_t>(tune.notesDropped, 0xFFFF));
    std::vector<uint8_t> block(sizeof header);
    std::memcpy(block.data(), &header, sizeof header);
    for (const MusicInstrumentBytes& instrument : tune.instruments)
        block.insert(block.end(), instrument.begin(), instrument.end());
    block.insert(block.end(), stream.begin(), stream.end());
    return block;
}

void collapseTicks(OplTune& tune) {
    std::vector<OplEvent>& events = tune.events;
    const size_t count = events.size();
    std::vector<bool> keep(count, true);
    auto keyRegister = [](uint8_t reg) { return reg >= 0xB0 && reg < 0xB0 + musicVoices; };
    bool keyed[musicVoices] = {};
    for (size_t start = 0; start < count;) {
        // One tick's events; the loop's start begins a group of its own.
        size_t end = start + 1;
        while (end < count && events[end].tick == events[start].tick && end != tune.loopEvent) ++end;
        std::bitset<256> writtenLater;
        for (size_t i = end; i-- > start;) {
            const OplEvent& e = events[i];
            if (e.kind == OplEvent::Load) {
                bool all = true;
                for (uint8_t k = 0; k < musicInstrumentBytes; ++k)
                    all = all && writtenLater[musicInstrumentRegister(e.target, k)];
                if (all) keep[i] = false;
                for (uint8_t k = 0; k < musicInstrumentBytes; ++k)
                    writtenLater.set(musicInstrumentRegister(e.target, k));
            } else if (!keyRegister(e.target)) {
                if (writtenLater[e.target]) keep[i] = false;
                writtenLater.set(e.target);
            }
        }
        for (uint8_t v = 0; v < musicVoices; ++v) {
            size_t last = count, firstRelease = count;
            for (size_t i = start; i < end; ++i) {
                if (events[i].kind != OplEvent::Write || events[i].target != 0xB0 + v) continue;
                if (!(events[i].value & 0x20) && firstRelease == count) firstRelease = i;
                if (last != count) keep[last] = false;
                last = i;
            }
            if (last == count) continue;
            const bool keyedAfter = events[last].value & 0x20;
            if (keyed[v] && keyedAfter && firstRelease < last) keep[firstRelease] = true;
            keyed[v] = keyedAfter;
        }
        start = end;
    }
    std::vector<OplEvent> kept;
    kept.reserve(count);
    size_t loopEvent = count;
    for (size_t i = 0; i < count; ++i) {
        if (i >= tune.loopEvent && loopEvent == count) loopEvent = kept.size();
        if (keep[i]) kept.push_back(events[i]);
    }
    tune.loopEvent = loopEvent == count ? kept.size() : loopEvent;
    events = std::move(kept);
}

uint8_t attenuationSteps(unsigned volumePercent) {
    if (volumePercent >= 100) return 0;
    const double decibels = -20.0 * std::log10(std::max(1u, volumePercent) / 100.0);
    return static_cast<uint8_t>(std::min(63L, std::lround(decibels / 0.75)));
}

namespace {

// The voice whose registers a write goes to, or musicVoices for the chip's own.
uint8_t voiceOfRegister(uint8_t reg) {
    const uint8_t row = reg & 0xE0, low = reg & 0x1F;
    if ((row >= 0x20 && row <= 0x80) || row == 0xE0) {
        for (uint8_t v = 0; v < musicVoices; ++v)
            if (low == musicOperatorOffsets[v] || low == musicOperatorOffsets[v] + 3) return v;
        return musicVoices;
    }
    if ((reg >= 0xA0 && reg <= 0xA8) || (reg >= 0xB0 && reg <= 0xB8) || (reg >= 0xC0 && reg <= 0xC8)) return reg & 0x0F;
    return musicVoices;
}

}  // namespace

void spreadInstrumentLoads(OplTune& tune, uint32_t window) {
    constexpr uint32_t crowded = 3 * musicInstrumentBytes;
    std::map<uint32_t, uint32_t> writesAt;
    for (const OplEvent& e : tune.events) writesAt[e.tick] += e.kind == OplEvent::Load ? musicInstrumentBytes : 1;
    const uint32_t loopTick = tune.loopEvent < tune.events.size() ? tune.events[tune.loopEvent].tick : 0;
    // For each voice: the tick of its last event so far, and whether its key is down.
    uint32_t lastTick[musicVoices] = {};
    bool touched[musicVoices] = {}, keyed[musicVoices] = {}, rhythm = false;
    for (size_t i = 0; i < tune.events.size(); ++i) {
        OplEvent& e = tune.events[i];
        const uint8_t voice = e.kind == OplEvent::Load ? e.target : voiceOfRegister(e.target);
        if (e.kind == OplEvent::Write && e.target == 0xBD) rhythm = (e.value & 0x20) != 0;
        if (voice >= musicVoices) continue;
        // In rhythm mode voices 6 to 8 are the drums, keyed by 0xBD, not by their own key bit.
        const bool free = !keyed[voice] && !(rhythm && voice >= 6);
        if (e.kind == OplEvent::Load && free && writesAt[e.tick] > crowded) {
            // Past the voice's last event, past the loop's start for an event inside the
            // loop, and within the window.
            uint32_t earliest = e.tick > window ? e.tick - window : 0;
            if (touched[voice]) earliest = std::max(earliest, lastTick[voice] + 1);
            if (i >= tune.loopEvent) earliest = std::max(earliest, loopTick);
            // The quietest tick, the latest of equals; worth it only if it stays quieter.
            uint32_t best = e.tick, least = ~uint32_t{0};
            for (uint32_t t = e.tick; t-- > earliest;) {
                const auto at = writesAt.find(t);
                const uint32_t there = at == writesAt.end() ? 0 : at->second;
                if (there < least) best = t, least = there;
            }
            if (best != e.tick && least + musicInstrumentBytes < writesAt[e.tick]) {
                writesAt[e.tick] -= musicInstrumentBytes;
                writesAt[best] += musicInstrumentBytes;
                e.tick = best;
            }
        }
        lastTick[voice] = e.tick;
        touched[voice] = true;
        if (e.kind == OplEvent::Write && e.target >= 0xB0 && e.target <= 0xB8) keyed[voice] = (e.value & 0x20) != 0;
    }
    // Back into time order; the loop's first event stays first among the events of its
    // tick that follow it, since nothing inside the loop moved before it.
    std::vector<size_t> order(tune.events.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return tune.events[a].tick < tune.events[b].tick; });
    std::vector<OplEvent> sorted;
    sorted.reserve(order.size());
    size_t loopEvent = order.size();
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] == tune.loopEvent) loopEvent = i;
        sorted.push_back(tune.events[order[i]]);
    }
    tune.loopEvent = tune.loopEvent < tune.events.size() ? loopEvent : sorted.size();
    tune.events = std::move(sorted);
}

void attenuateTune(OplTune& tune, unsigned volumePercent) {
    const uint8_t steps = attenuationSteps(volumePercent);
    if (steps == 0) return;
    // Which operator of each voice sounds depends on the connection bit of 0xC0 + voice;
    // the levels are kept as the tune wrote them, so a change of connection rewrites them.
    uint8_t written[0x16] = {}, connection[musicVoices] = {};
    auto lowered = [&](uint8_t slot) {
        const uint8_t level = written[slot] & 0x3F;
        return static_cast<uint8_t>((written[slot] & 0xC0) | std::min(63, level + steps));
    };
    auto sounds = [&](uint8_t slot) {
        for (uint8_t v = 0; v < musicVoices; ++v) {
            if (slot == musicOperatorOffsets[v] + 3) return true;
            if (slot == musicOperatorOffsets[v]) return connection[v] != 0;
        }
        return false;
    };
    std::vector<OplEvent> out;
    out.reserve(tune.events.size());
    size_t loopEvent = out.size();
    for (size_t i = 0; i < tune.events.size(); ++i) {
        if (i == tune.loopEvent) loopEvent = out.size();
        OplEvent e = tune.events[i];
        if (e.kind == OplEvent::Write && e.target >= 0x40 && e.target < 0x56) {
            const uint8_t slot = e.target - 0x40;
            written[slot] = e.value;
            if (sounds(slot)) e.value = lowered(slot);
        }
        out.push_back(e);
        if (e.kind == OplEvent::Write && e.target >= 0xC0 && e.target <= 0xC8) {
            const uint8_t v = e.target - 0xC0;
            const uint8_t now = e.value & 1;
            if (now != connection[v]) {
                connection[v] = now;
                const uint8_t slot = musicOperatorOffsets[v];
                out.push_back(
                    {e.tick, OplEvent::Write, static_cast<uint8_t>(0x40 + slot), now ? lowered(slot) : written[slot]});
            }
        }
    }
    tune.loopEvent = tune.loopEvent < tune.events.size() ? loopEvent : out.size();
    tune.events = std::move(out);
}

}  // namespace authoring
