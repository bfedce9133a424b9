#include "authoring/music/midi_opl.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace authoring {

OplFrequency oplFrequency(double midiNote) {
    const double hertz = 440.0 * std::pow(2.0, (midiNote - 69.0) / 12.0);
    // The chip's sample rate, 14.31818 MHz / 288.
    constexpr double oplRate = 49716.0;
    for (uint8_t block = 0; block < 8; ++block) {
        const long fnum = std::lround(hertz * double(1 << (20 - block)) / oplRate);
        if (fnum < 1024) return {static_cast<uint16_t>(std::max(0L, fnum)), block};
    }
    return {1023, 7};
}

namespace {

constexpr uint8_t drumChannel = 9;
// How far before its note a free voice may take the note's instrument: a crowded tick's
// loads spread over 8 ms, which cuts no more than that from the end of a release.
constexpr double loadSpreadSeconds = 0.008;

enum class Held : uint8_t { Free, Key, Pedal };

struct Voice {
    Held held = Held::Free;
    uint8_t channel = 0, key = 0, velocity = 0;
    const BankInstrument* instrument = nullptr;
    uint8_t part = 0;  // which of the instrument's two voices it plays
    int loaded = -1;   // the table's instrument the voice holds
    uint64_t serial = 0;
    uint8_t a0 = 0, b0 = 0;
    int levels[2] = {-1, -1};  // the 0x40 bytes last written: modulator, carrier
};

struct Channel {
    uint8_t program = 0, volume = 100, expression = 127;
    bool sustain = false;
    uint16_t bend = 8192;
    double bendRange = 2.0;
    uint8_t rpn[2] = {0x7F, 0x7F};
};

class OplDriver {
public:
    OplDriver(const InstrumentBank& bank, unsigned volumePercent, MidiPlayback& out)
        : bank_(bank), extraSteps_(attenuationSteps(volumePercent)), out_(out) {}

    void at(uint32_t tick) { tick_ = tick; }

    void setUp() {
        // Waveform select on; no composite sine mode; melodic mode, nothing in 0xBD.
        write(0x01, 0x20);
        write(0x08, 0x00);
        write(0xBD, 0x00);
        out_.tune.loopEvent = out_.tune.events.size();
    }

    void message(const MidiMessage& m) {
        const uint8_t c = m.status & 0x0F;
        Channel& ch = channels_[c];
        switch (m.status & 0xF0) {
            case 0x80:
                noteOff(c, m.data1);
                break;
            case 0x90:
                m.data2 ? noteOn(c, m.data1, m.data2) : noteOff(c, m.data1);
                break;
            case 0xB0:
                control(c, m.data1, m.data2);
                break;
            case 0xC0:
                ch.program = m.data1;
                break;
            case 0xE0:
                ch.bend = static_cast<uint16_t>(m.data1 | m.data2 << 7);
                for (uint8_t v = 0; v < musicVoices; ++v)
                    if (voices_[v].held != Held::Free && voices_[v].channel == c) tune(v);
                break;
            default:
                break;  // key and channel pressure: the OPL2 has nothing to give them
        }
    }

    void end() {
        for (uint8_t v = 0; v < musicVoices; ++v)
            if (voices_[v].held != Held::Free) release(v);
    }

private:
    void write(uint8_t reg, uint8_t value) { out_.tune.events.push_back({tick_, OplEvent::Write, reg, value}); }

    int tableIndex(const BankVoice& i) {
        const MusicInstrumentBytes bytes = {i.modulator.characteristic,
                                            static_cast<uint8_t>(i.modulator.keyScale | i.modulator.level),
                                            i.modulator.attackDecay,
                                            i.modulator.sustainRelease,
                                            i.modulator.waveform,
                                            i.carrier.characteristic,
                                            static_cast<uint8_t>(i.carrier.keyScale | i.carrier.level),
                                            i.carrier.attackDecay,
                                            i.carrier.sustainRelease,
                                            i.carrier.waveform,
                                            i.feedback};
        const auto [found, added] = table_.try_emplace(bytes, static_cast<int>(out_.tune.instruments.size()));
        if (added) out_.tune.instruments.push_back(bytes);
        return found->second;
    }

    // Attenuation in steps of 0.75 dB: velocity, volume and expression each as 40 log10 of
    // their share of 127, as General MIDI has them, then the project's volume.
    int attenuation(const Voice& voice) const {
        const Channel& ch = channels_[voice.channel];
        const double share = voice.velocity / 127.0 * ch.volume / 127.0 * ch.expression / 127.0;
        if (share <= 0) return 63;
        return static_cast<int>(std::lround(-40.0 * std::log10(share) / 0.75)) + extraSteps_;
    }

    void level(uint8_t v) {
        Voice& voice = voices_[v];
        const int steps = attenuation(voice);
        const BankVoice& part = voice.instrument->voices[voice.part];
        const OplOperator* operators[2] = {&part.modulator, &part.carrier};
        for (int o = 0; o < 2; ++o) {
            // The modulator is heard only where the connection adds the two operators.
            if (o == 0 && !(part.feedback & 1)) continue;
            const uint8_t value =
                static_cast<uint8_t>(operators[o]->keyScale | std::min(63, operators[o]->level + steps));
            if (voice.levels[o] == value) continue;
            voice.levels[o] = value;
            write(static_cast<uint8_t>(0x40 + musicOperatorOffsets[v] + 3 * o), value);
        }
    }

    void tune(uint8_t v, bool keyOn = false) {
        Voice& voice = voices_[v];
        const Channel& ch = channels_[voice.channel];
        const BankInstrument& i = *voice.instrument;
        double note = i.fixedPitch ? i.fixedNote : voice.key + i.voices[voice.part].noteOffset;
        if (voice.channel != drumChannel) note += (ch.bend - 8192) / 8192.0 * ch.bendRange;
        if (voice.part == 1) note += (i.fineTuning / 2 - 64) / 32.0;
        // An offset can take a note past what the chip sounds (block 7 reaches note 114):
        // it plays an octave nearer, as the drivers of the time did.
        while (note < 0) note += 12;
        while (note > 114) note -= 12;
        const OplFrequency f = oplFrequency(note);
        const uint8_t a0 = static_cast<uint8_t>(f.fnum);
        const uint8_t keyed = voice.held != Held::Free || keyOn ? 0x20 : 0;
        const uint8_t b0 = static_cast<uint8_t>(keyed | f.block << 2 | f.fnum >> 8);
        if (a0 != voice.a0) write(static_cast<uint8_t>(0xA0 + v), voice.a0 = a0);
        if (b0 != voice.b0 || keyOn) write(static_cast<uint8_t>(0xB0 + v), voice.b0 = b0);
    }

    void release(uint8_t v) {
        Voice& voice = voices_[v];
        voice.held = Held::Free;
        voice.serial = ++serial_;
        if (voice.b0 & 0x20) write(static_cast<uint8_t>(0xB0 + v), voice.b0 &= 0xDF);
    }

    // A free voice, the one that already holds the instrument first, then the one free the
    // longest; -1 when every voice sounds.
    int freeVoice(int instrument) const {
        int best = -1;
        for (uint8_t v = 0; v < musicVoices; ++v) {
            const Voice& voice = voices_[v];
            if (voice.held != Held::Free) continue;
            if (best < 0) best = v;
            const Voice& b = voices_[best];
            const bool same = voice.loaded == instrument, bestSame = b.loaded == instrument;
            if (same != bestSame ? same : voice.serial < b.serial) best = v;
        }
        return best;
    }

    // A free voice, or the voice whose note matters least: an instrument's second voice
    // (its note goes on in the first), one held only by the pedal, a drum, a melodic note.
    uint8_t chooseVoice(int instrument) {
        if (const int free = freeVoice(instrument); free >= 0) return static_cast<uint8_t>(free);
        auto rank = [&](const Voice& voice) {
            return voice.part == 1 ? 0 : voice.held == Held::Pedal ? 1 : voice.channel == drumChannel ? 2 : 3;
        };
        uint8_t best = 0;
        for (uint8_t v = 1; v < musicVoices; ++v) {
            const Voice &voice = voices_[v], &b = voices_[best];
            if (rank(voice) != rank(b) ? rank(voice) < rank(b) : voice.serial < b.serial) best = v;
        }
        if (voices_[best].part == 0) ++out_.tune.notesDropped;
        release(best);
        return best;
    }

    void sound(uint8_t v, const BankInstrument& instrument, uint8_t part, int index, uint8_t c, uint8_t key,
               uint8_t velocity) {
        Voice& voice = voices_[v];
        if (voice.loaded != index) {
            out_.tune.events.push_back({tick_, OplEvent::Load, v, static_cast<uint8_t>(index)});
            voice.loaded = index;
            const BankVoice& loaded = instrument.voices[part];
            voice.levels[0] = loaded.modulator.keyScale | loaded.modulator.level;
            voice.levels[1] = loaded.carrier.keyScale | loaded.carrier.level;
        }
        voice.instrument = &instrument;
        voice.part = part;
        voice.channel = c;
        voice.key = key;
        voice.velocity = velocity;
        voice.serial = ++serial_;
        level(v);
        voice.held = Held::Key;
        tune(v, true);
    }

    void noteOn(uint8_t c, uint8_t key, uint8_t velocity) {
        const BankInstrument* instrument;
        if (c == drumChannel) {
            if (key < genmidiFirstDrum || key > genmidiLastDrum) {
                ++out_.drumsUnplayed;
                return;
            }
            instrument = &bank_.instruments[genmidiMelodic + key - genmidiFirstDrum];
        } else {
            instrument = &bank_.instruments[channels_[c].program];
        }
        // The same key struck again on its channel sounds on its own voice again.
        for (uint8_t v = 0; v < musicVoices; ++v)
            if (voices_[v].held != Held::Free && voices_[v].channel == c && voices_[v].key == key) release(v);
        ++out_.notes;
        keysDown_.insert(c << 8 | key);
        out_.mostAtOnce = std::max(out_.mostAtOnce, static_cast<uint32_t>(keysDown_.size()));

        const int index = tableIndex(instrument->voices[0]);
        sound(chooseVoice(index), *instrument, 0, index, c, key, velocity);
        if (instrument->twoVoices) {
            const int second = tableIndex(instrument->voices[1]);
            if (const int v = freeVoice(second); v >= 0)
                sound(static_cast<uint8_t>(v), *instrument, 1, second, c, key, velocity);
        }
    }

    void noteOff(uint8_t c, uint8_t key) {
        keysDown_.erase(c << 8 | key);
        for (uint8_t v = 0; v < musicVoices; ++v) {
            Voice& voice = voices_[v];
            if (voice.held != Held::Key || voice.channel != c || voice.key != key) continue;
            if (channels_[c].sustain) {
                voice.held = Held::Pedal;
            } else {
                release(v);
            }
        }
    }

    void control(uint8_t c, uint8_t number, uint8_t value) {
        Channel& ch = channels_[c];
        switch (number) {
            case 7:
            case 11:
                (number == 7 ? ch.volume : ch.expression) = value;
                for (uint8_t v = 0; v < musicVoices; ++v)
                    if (voices_[v].held != Held::Free && voices_[v].channel == c) level(v);
                break;
            case 64:
                ch.sustain = value >= 64;
                if (!ch.sustain)
                    for (uint8_t v = 0; v < musicVoices; ++v)
                        if (voices_[v].held == Held::Pedal && voices_[v].channel == c) release(v);
                break;
            case 100:
            case 101:
                ch.rpn[number - 100] = value;
                break;
            case 6:  // data entry: the pitch bend range is registered parameter 0
                if (ch.rpn[0] == 0 && ch.rpn[1] == 0) ch.bendRange = value;
                break;
            case 38:
                if (ch.rpn[0] == 0 && ch.rpn[1] == 0) ch.bendRange = std::floor(ch.bendRange) + value / 100.0;
                break;
            case 121:  // reset all controllers
                ch.expression = 127;
                ch.bend = 8192;
                ch.sustain = false;
                ch.rpn[0] = ch.rpn[1] = 0x7F;
                [[fallthrough]];
            case 120:  // all sound off
            case 123:  // all notes off
                for (uint8_t v = 0; v < musicVoices; ++v)
                    if (voices_[v].held != Held::Free && voices_[v].channel == c &&
                        (number != 121 || voices_[v].held == Held::Pedal))
                        release(v);
                break;
            default:
                break;
        }
    }

    const InstrumentBank& bank_;
    const uint8_t extraSteps_;
    MidiPlayback& out_;
    uint32_t tick_ = 0;
    uint64_t serial_ = 0;
    Voice voices_[musicVoices];
    Channel channels_[16];
    std::map<MusicInstrumentBytes, int> table_;
    // The keys held down, dropped notes among them: the notes the tune wants at once.
    std::set<int> keysDown_;
};

uint32_t tickOf(const MidiTime& time, uint16_t pitDivisor) {
    // ticks = seconds * 105 000 000 / (88 * divisor), rounded to the nearest.
    const unsigned __int128 divisor = pitDivisor == 0 ? 65536 : pitDivisor;
    const unsigned __int128 numerator = time.numerator * pitClockNumerator;
    const unsigned __int128 denominator =
        static_cast<unsigned __int128>(time.denominator) * pitClockDenominator * divisor;
    const unsigned __int128 ticks = (2 * numerator + denominator) / (2 * denominator);
    return ticks > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(ticks);
}

}  // namespace

MidiPlayback playMidiOnOpl(const MidiTune& midi, const InstrumentBank& bank, unsigned volumePercent,
                           uint16_t pitDivisor) {
    MidiPlayback out;
    out.tune.pitDivisor = pitDivisor;
    OplDriver driver(bank, volumePercent, out);
    driver.setUp();
    for (const MidiMessage& m : midi.messages) {
        driver.at(tickOf(m.time, pitDivisor));
        driver.message(m);
    }
    out.tune.endTick = tickOf(midi.end, pitDivisor);
    driver.at(out.tune.endTick);
    driver.end();
    collapseTicks(out.tune);
    spreadInstrumentLoads(out.tune, musicTickAt(loadSpreadSeconds, pitDivisor));
    return out;
}

}  // namespace authoring
