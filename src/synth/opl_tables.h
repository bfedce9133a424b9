#pragma once
// The YM3812's ROMs as its documentation and die readings give them: a quarter of a sine
// wave in the log domain, an exponent table that turns a log level back into a linear one,
// the key scale level per frequency, the frequency multipliers and the envelope's steps.
// The two curves are computed from their formulas when the program is compiled, with a
// little arithmetic of their own (the core has no maths library).
#include <stdint.h>

namespace synth {

namespace formula {

constexpr double pi = 3.14159265358979323846;
constexpr double ln2 = 0.69314718055994530942;

// sin(x) for x in [0, pi/2]: its series converges to double precision in 12 terms.
constexpr double sine(double x) {
    double term = x, sum = x;
    for (int n = 1; n < 14; ++n) {
        term *= -x * x / ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

// ln(m) for m in [1, 2]: 2 atanh((m - 1) / (m + 1)), whose argument stays under 1/3.
constexpr double logOfMantissa(double m) {
    const double z = (m - 1) / (m + 1);
    double power = z, sum = 0;
    for (int n = 0; n < 30; ++n) {
        sum += power / (2 * n + 1);
        power *= z * z;
    }
    return 2 * sum;
}

// log2(y) for y in (0, 1].
constexpr double log2(double y) {
    int exponent = 0;
    while (y < 1) {
        y *= 2;
        --exponent;
    }
    return exponent + logOfMantissa(y) / ln2;
}

// 2^f for f in [0, 1].
constexpr double exp2(double f) {
    const double x = f * ln2;
    double term = 1, sum = 1;
    for (int n = 1; n < 24; ++n) {
        term *= x / n;
        sum += term;
    }
    return sum;
}

constexpr int rounded(double value) {
    return static_cast<int>(value + 0.5);
}

}  // namespace formula

struct OplTables {
    // -log2(sin) of the first quarter wave at 256 points, in 1/256 of an octave (a factor
    // of two): 2137 near the zero crossing, 0 at the peak.
    uint16_t logSine[256];
    // 2^(i/256) - 1 in 1/1024: the mantissa the chip puts a leading 1 before.
    uint16_t exponent[256];
};

constexpr OplTables makeOplTables() {
    OplTables tables{};
    for (int i = 0; i < 256; ++i) {
        const double angle = (i + 0.5) * formula::pi / 512;
        tables.logSine[i] = static_cast<uint16_t>(formula::rounded(-formula::log2(formula::sine(angle)) * 256));
        tables.exponent[i] = static_cast<uint16_t>(formula::rounded((formula::exp2(i / 256.0) - 1) * 1024));
    }
    return tables;
}

inline constexpr OplTables oplTables = makeOplTables();

// The key scale level ROM by the top four bits of the frequency number, in 0.75 dB, as it
// would be an octave above block 7; at the full 6 dB an octave each block lower takes 8 of
// these away (opl_operator.cpp, envelopeLevel).
inline constexpr uint8_t keyScaleLevels[16] = {0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};

// The multiplier register's factors, doubled: a register of 0 is one half.
inline constexpr uint8_t doubledMultipliers[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

// The steps of attenuation an envelope takes on 8 successive updates, by the two low bits
// of its rate: an envelope of rate 4n+1 takes 5 steps where one of 4n takes 4. Up to rate
// 51 each four rates update twice as often, a sample apart at 48.
inline constexpr uint8_t envelopeSteps[4][8] = {
    {0, 1, 0, 1, 0, 1, 0, 1},
    {0, 1, 0, 1, 1, 1, 0, 1},
    {0, 1, 1, 1, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 1},
};
// From rate 52 on, every sample steps 2^(n - 13) for rate 4n, and twice that on these of
// each four pairs of samples, by the rate's two low bits; from rate 60 every step is 4.
inline constexpr uint8_t fastEnvelopeExtras[4][4] = {
    {0, 0, 0, 0},
    {1, 0, 0, 0},
    {1, 0, 1, 0},
    {1, 1, 1, 0},
};

}  // namespace synth
