// The project's OPL2 synthesizer against Nuked OPL3 (AdPlug's CNemuopl) on the same writes:
// at the chip's own rate sample for sample, and at 48 kHz, where the two resample each in
// their own way, the same onsets to the sample and spectra close by a stated measure.
#include "synth/opl_synth.h"

#include <adplug/nemuopl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "authoring/project.h"
#include "authoring_project_fixture.h"
#include "music_fixture.h"
#include "pc/timing.h"
#include "show_fixture.h"
#include "showfile/show_file.h"
#include "synth/opl_tables.h"

namespace {

// A write at a sample of whichever rate the comparison runs at.
struct SampleWrite {
    int64_t sample;
    uint8_t index, value;
};

struct Tune {
    std::string name;
    std::vector<SampleWrite> writes;  // at the chip's rate
    int64_t samples;                  // at the chip's rate
};

// The writes of a show's run, each at the sample its dot falls in at `rate`.
std::vector<SampleWrite> atRate(const std::vector<pc::OplWrite>& writes, uint32_t rate) {
    std::vector<SampleWrite> out;
    for (const pc::OplWrite& w : writes)
        out.push_back(
            {static_cast<int64_t>(static_cast<__int128>(w.dot) * rate / pc::dotsPerSecond), w.index, w.value});
    return out;
}

// The card's writes as the show's music driver makes them, over `retraces`.
std::vector<pc::OplWrite> showWrites(const std::vector<uint8_t>& midi, uint64_t retraces) {
    authoring::MemoryFiles files = fixture::smallProject(std::string(fixture::smallProjectBase) +
                                                         "[music]\nfile = \"tune.mid\"\nbank = \"bank.op2\"\n");
    files.files["bank.op2"] = fixture::genmidiBank();
    files.files["tune.mid"] = midi;
    const std::vector<uint8_t> bytes = showfile::serializeShowFile(authoring::buildProject(files).show);
    pc::OplWriteLog log;
    fixture::RunOptions options;
    options.maxRetraces = retraces;
    options.beforeRun = [&log](pc::VirtualPc& pc) { pc.setOplRecorder(&log); };
    fixture::runShow(showfile::parseShowFile(bytes, "show.exe"), options);
    return log.writes;
}

// Short notes each on its own, rests between, across programs (so across the multipliers,
// tremolo, vibrato, sustain and key scale rate bits) and octaves.
std::vector<uint8_t> staccatoMidi() {
    fixture::MidiTrack t;
    for (uint8_t i = 0; i < 24; ++i) {
        t.event(0, {0xC0, static_cast<uint8_t>(i * 5 % 64)});
        t.event(0, {0x90, static_cast<uint8_t>(36 + i * 3 % 48), 110})
            .event(120, {0x80, static_cast<uint8_t>(36 + i * 3 % 48), 0});
        t.event(240, {0xB0, 120, 0});
    }
    t.end();
    return fixture::midiFile(0, 480, {t});
}

// Writes three samples apart, as the card needs at least two.
struct WriteList {
    int64_t at;
    std::vector<SampleWrite> writes;
    void put(uint8_t index, uint8_t value) {
        writes.push_back({at, index, value});
        at += 3;
    }
};

// Rhythm mode: the five instruments in turn and together, with the hi-hat and cymbal's
// tone changing, each hit dying away before the next.
Tune rhythmTune() {
    WriteList list{100};
    int64_t& at = list.at;
    const auto put = [&](uint8_t index, uint8_t value) { list.put(index, value); };
    put(0x01, 0x20);
    for (uint8_t op : {0x10, 0x13, 0x11, 0x14, 0x12, 0x15, 0x00, 0x03}) {
        put(static_cast<uint8_t>(0x20 + op), static_cast<uint8_t>(0x01 + (op & 3)));
        put(static_cast<uint8_t>(0x40 + op), static_cast<uint8_t>(op == 0x10 ? 0x18 : 0x04));
        put(static_cast<uint8_t>(0x60 + op), 0xF6);
        put(static_cast<uint8_t>(0x80 + op), 0x4D);
        put(static_cast<uint8_t>(0xE0 + op), static_cast<uint8_t>(op & 3));
    }
    put(0xC6, 0x08);
    put(0xC0, 0x0C);
    const uint16_t tones[] = {0x157, 0x1C3, 0x2AE, 0x0F0};
    for (uint8_t channel = 6; channel < 9; ++channel) {
        put(static_cast<uint8_t>(0xA0 + channel), tones[channel - 6] & 0xFF);
        put(static_cast<uint8_t>(0xB0 + channel), static_cast<uint8_t>((tones[channel - 6] >> 8) | 0x0C));
    }
    for (int hit = 0; hit < 40; ++hit) {
        at += 2400;
        put(0xBD, static_cast<uint8_t>(0x20 | (hit % 6 == 5 ? 0x1F : 1 << (hit % 5)) | (hit & 8 ? 0xC0 : 0)));
        at += 1200;
        put(0xBD, static_cast<uint8_t>(0x20 | (hit & 8 ? 0xC0 : 0)));
        put(0xA8, static_cast<uint8_t>(0x40 + hit * 7));
    }
    return {"rhythm", list.writes, at + 9000};
}

// Every waveform; deep tremolo and vibrato; feedback
// from none to 7 on an additive voice; key scale levels across blocks.
Tune toneTune() {
    WriteList list{50};
    int64_t& at = list.at;
    const auto put = [&](uint8_t index, uint8_t value) { list.put(index, value); };
    put(0x01, 0x20);
    put(0xBD, 0xC0);
    for (int note = 0; note < 32; ++note) {
        const uint8_t channel = note % 9, mod = static_cast<uint8_t>((channel / 3) * 8 + channel % 3);
        put(static_cast<uint8_t>(0x20 + mod), static_cast<uint8_t>(0xC0 | (note & 0x10) | (note % 16)));
        put(static_cast<uint8_t>(0x23 + mod), static_cast<uint8_t>(0x40 | ((note * 3) & 0x2F)));
        put(static_cast<uint8_t>(0x40 + mod), static_cast<uint8_t>(((note & 3) << 6) | (note * 5 % 40)));
        put(static_cast<uint8_t>(0x43 + mod), static_cast<uint8_t>((3 - (note & 3)) << 6));
        put(static_cast<uint8_t>(0x60 + mod), static_cast<uint8_t>(0x81 + note % 0x7F));
        put(static_cast<uint8_t>(0x63 + mod), static_cast<uint8_t>(0xF0 | note % 16));
        put(static_cast<uint8_t>(0x83 + mod), static_cast<uint8_t>(0x24 + (note % 4) * 0x30));
        put(static_cast<uint8_t>(0xE0 + mod), static_cast<uint8_t>(note & 3));
        put(static_cast<uint8_t>(0xE3 + mod), static_cast<uint8_t>((note >> 2) & 3));
        put(static_cast<uint8_t>(0xC0 + channel), static_cast<uint8_t>(((note % 8) << 1) | (note / 8 % 2)));
        put(static_cast<uint8_t>(0xA0 + channel), static_cast<uint8_t>(note * 37));
        put(static_cast<uint8_t>(0xB0 + channel), static_cast<uint8_t>(0x20 | ((note % 8) << 2) | (note & 3)));
        at += 3000;
        // Off, and gone within a few milliseconds, so that the next note starts in silence.
        put(static_cast<uint8_t>(0x80 + mod), 0x0F);
        put(static_cast<uint8_t>(0x83 + mod), 0x0F);
        put(static_cast<uint8_t>(0xB0 + channel), static_cast<uint8_t>(((note % 8) << 2) | (note & 3)));
        at += 1500;
    }
    return {"tones", list.writes, at + 20000};
}

// Plays `writes` into both chips at `rate`; the reference's left channel (an OPL2
// program's writes play on both), and ours.
struct Rendering {
    std::vector<int16_t> reference, ours;
};

Rendering render(const std::vector<SampleWrite>& writes, int64_t samples, uint32_t rate) {
    CNemuopl reference(static_cast<int>(rate));
    reference.init();
    reference.setchip(0);
    auto ours = std::make_unique<synth::OplSynth>();
    auto chip = std::make_unique<synth::OplChip>();
    Rendering out;
    out.reference.resize(static_cast<size_t>(samples));
    out.ours.resize(static_cast<size_t>(samples));
    size_t next = 0;
    short frame[2];
    for (int64_t n = 0; n < samples; ++n) {
        for (; next < writes.size() && writes[next].sample <= n; ++next) {
            reference.write(writes[next].index, writes[next].value);
            ours->write(writes[next].index, writes[next].value);
            chip->write(writes[next].index, writes[next].value);
        }
        reference.update(frame, 1);
        out.reference[static_cast<size_t>(n)] = frame[0];
        out.ours[static_cast<size_t>(n)] = rate == synth::oplNativeRate ? chip->nextSample() : ours->nextSample();
    }
    return out;
}

std::vector<Tune> tunes() {
    std::vector<Tune> out;
    const std::vector<pc::OplWrite> staccato = showWrites(staccatoMidi(), 70 * 20);
    const std::vector<pc::OplWrite> dense = showWrites(fixture::denseGeneralMidiTune(300, 15), 70 * 16);
    const auto lastSample = [](const std::vector<SampleWrite>& writes) {
        return writes.empty() ? 0 : writes.back().sample;
    };
    std::vector<SampleWrite> s = atRate(staccato, synth::oplNativeRate), d = atRate(dense, synth::oplNativeRate);
    out.push_back({"staccato show", s, lastSample(s) + 20000});
    out.push_back({"dense show", d, lastSample(d) + 20000});
    out.push_back(rhythmTune());
    out.push_back(toneTune());
    return out;
}

// The 48 kHz sample a chip-rate sample's moment falls in.
std::vector<SampleWrite> resampled(const std::vector<SampleWrite>& writes) {
    std::vector<SampleWrite> out = writes;
    for (SampleWrite& w : out) w.sample = w.sample * synth::synthSampleRate / synth::oplNativeRate;
    return out;
}

// The first sample of each sound after at least 10 ms of silence: nothing past +-16, as
// each of the nine channels reads -1 in the negative half of a silent wave.
std::vector<int64_t> onsets(const std::vector<int16_t>& samples, uint32_t rate) {
    std::vector<int64_t> out;
    const int64_t silence = rate / 100;
    int64_t quiet = silence;
    for (size_t n = 0; n < samples.size(); ++n) {
        if (std::abs(samples[n]) > 16) {
            if (quiet >= silence) out.push_back(static_cast<int64_t>(n));
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return out;
}

void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> turn = std::polar(1.0, -2 * M_PI / static_cast<double>(length));
        for (size_t start = 0; start < n; start += length) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < length / 2; ++k, w *= turn) {
                const std::complex<double> u = a[start + k], v = a[start + k + length / 2] * w;
                a[start + k] = u + v;
                a[start + k + length / 2] = u - v;
            }
        }
    }
}

// The tune's mean magnitude spectrum over windows of 4096 samples (Hann, half overlapping):
// what it sounds like as a whole, whichever moment a note falls in.
std::vector<double> meanSpectrum(const std::vector<int16_t>& samples) {
    constexpr size_t window = 4096;
    std::vector<double> mean(window / 2 + 1);
    for (size_t start = 0; start + window <= samples.size(); start += window / 2) {
        std::vector<std::complex<double>> a(window);
        for (size_t i = 0; i < window; ++i)
            a[i] = samples[start + i] * (0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / window));
        fft(a);
        for (size_t k = 0; k < mean.size(); ++k) mean[k] += std::abs(a[k]);
    }
    return mean;
}

// The distance of our mean spectrum from the reference's, relative to the reference's:
// sqrt(sum (A - B)^2 / sum B^2) over the bins.
double spectralDistance(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference) {
    const std::vector<double> a = meanSpectrum(ours), b = meanSpectrum(reference);
    double difference = 0, energy = 0;
    for (size_t k = 0; k < a.size(); ++k) {
        difference += (a[k] - b[k]) * (a[k] - b[k]);
        energy += b[k] * b[k];
    }
    return energy == 0 ? 0 : std::sqrt(difference / energy);
}

TEST(OplSynth, TheRomsComputedFromTheirFormulasHoldTheChipsValues) {
    const synth::OplTables& t = synth::oplTables;
    EXPECT_EQ(t.logSine[0], 2137);
    EXPECT_EQ(t.logSine[255], 0);
    EXPECT_EQ(t.exponent[0], 0);
    EXPECT_EQ(t.exponent[255], 1018);
    for (int i = 1; i < 256; ++i) {
        EXPECT_LE(t.logSine[i], t.logSine[i - 1]) << i;
        EXPECT_GE(t.exponent[i], t.exponent[i - 1]) << i;
    }
    // The loudest output is 4084; the negative half is its complement.
    EXPECT_EQ(synth::waveOutput(0x100, 0, 0), 4084);
    EXPECT_EQ(synth::waveOutput(0x300, 0, 0), -4085);
    EXPECT_EQ(synth::waveOutput(0x300, 0x1FF, 0), -1);
    EXPECT_EQ(synth::waveOutput(0x300, 0, 1), 0) << "half sine: nothing in the second half";
    EXPECT_EQ(synth::waveOutput(0x300, 0, 2), 4084) << "rectified";
    EXPECT_EQ(synth::waveOutput(0x180, 0, 3), 0) << "quarters: nothing while falling";
}

// The largest distance between onsets of the same rank; the counts must agree first.
int64_t worstOnsetDistance(const std::vector<int64_t>& ours, const std::vector<int64_t>& reference) {
    int64_t worst = 0;
    for (size_t i = 0; i < ours.size() && i < reference.size(); ++i)
        worst = std::max(worst, std::abs(ours[i] - reference[i]));
    return worst;
}

// What each tune may differ by, at the chip's rate and at 48 kHz. The show's tunes sound
// on without a silence, so their onsets are not counted. The rhythm's noise comes from a
// shift register of our own, so the hi-hat's and snare's first loud sample falls apart.
struct Bounds {
    const char* name;
    bool onsetsCounted;
    int64_t nativeOnsets, resampledOnsets;
    double nativeDistance, resampledDistance;
};
constexpr Bounds bounds[] = {
    {"staccato show", false, 0, 0, 0.01, 0.08},
    {"dense show", false, 0, 0, 0.01, 0.08},
    {"rhythm", true, 40, 40, 0.08, 0.08},
    {"tones", true, 0, 4, 0.01, 0.03},
};

// At the chip's rate: the onsets of the melodic tunes to the sample, and the samples
// alike for a second and more of each tune before an envelope or a rounding parts them.
TEST(OplSynth, AtTheChipsRateTheOnsetsAndSpectraAgree) {
    const std::vector<Tune> all = tunes();
    ASSERT_EQ(all.size(), std::size(bounds));
    for (size_t t = 0; t < all.size(); ++t) {
        const Tune& tune = all[t];
        ASSERT_EQ(tune.name, bounds[t].name);
        ASSERT_FALSE(tune.writes.empty()) << tune.name;
        const Rendering r = render(tune.writes, tune.samples, synth::oplNativeRate);
        if (bounds[t].onsetsCounted) {
            const std::vector<int64_t> ours = onsets(r.ours, synth::oplNativeRate),
                                       reference = onsets(r.reference, synth::oplNativeRate);
            EXPECT_GT(reference.size(), 20u) << tune.name;
            ASSERT_EQ(ours.size(), reference.size()) << tune.name;
            EXPECT_LE(worstOnsetDistance(ours, reference), bounds[t].nativeOnsets) << tune.name;
        }
        size_t first = 0;
        while (first < r.ours.size() && r.ours[first] == r.reference[first]) ++first;
        EXPECT_GT(first, size_t{synth::oplNativeRate} / 20) << tune.name << ": the first sample apart";
        const double distance = spectralDistance(r.ours, r.reference);
        EXPECT_LT(distance, bounds[t].nativeDistance) << tune.name;
        RecordProperty(tune.name + " distance at 49716 Hz", std::to_string(distance));
    }
}

// At 48 kHz ours resamples at the exact ratio and the reference at 988/1024 in fixed
// point, 0.07 % faster, so the chips' envelope clocks drift apart against the writes and
// a slow attack's first loud sample moves by a few samples.
TEST(OplSynth, At48kHzTheOnsetsAndSpectraAgree) {
    const std::vector<Tune> all = tunes();
    for (size_t t = 0; t < all.size(); ++t) {
        const Tune& tune = all[t];
        const int64_t samples = tune.samples * synth::synthSampleRate / synth::oplNativeRate;
        const Rendering r = render(resampled(tune.writes), samples, synth::synthSampleRate);
        if (bounds[t].onsetsCounted) {
            const std::vector<int64_t> ours = onsets(r.ours, synth::synthSampleRate),
                                       reference = onsets(r.reference, synth::synthSampleRate);
            ASSERT_EQ(ours.size(), reference.size()) << tune.name;
            EXPECT_LE(worstOnsetDistance(ours, reference), bounds[t].resampledOnsets) << tune.name;
        }
        const double distance = spectralDistance(r.ours, r.reference);
        EXPECT_LT(distance, bounds[t].resampledDistance) << tune.name;
        RecordProperty(tune.name + " distance at 48 kHz", std::to_string(distance));
    }
}

// The OPL2 plays a sine on every operator until register 1's wave select is set; the
// reference, an OPL3, has its waves without it, so this is ours alone.
TEST(OplSynth, WithoutWaveSelectEveryOperatorPlaysASine) {
    std::vector<int16_t> withSelect, without;
    for (bool select : {true, false}) {
        synth::OplChip chip;
        const uint8_t writes[][2] = {{0x01, uint8_t(select ? 0x20 : 0)},
                                     {0x23, 0x01},
                                     {0x43, 0x00},
                                     {0x63, 0xF0},
                                     {0x83, 0x00},
                                     {0xE3, 0x01},
                                     {0xA0, 0x98},
                                     {0xB0, 0x31}};
        for (const auto& w : writes) {
            chip.write(w[0], w[1]);
            for (int i = 0; i < 3; ++i) chip.nextSample();
        }
        std::vector<int16_t>& out = select ? withSelect : without;
        for (int i = 0; i < 400; ++i) out.push_back(chip.nextSample());
    }
    EXPECT_GT(*std::min_element(withSelect.begin(), withSelect.end()), -2) << "half sine";
    EXPECT_LT(*std::min_element(without.begin(), without.end()), -4000) << "sine";
}

}  // namespace
