// Mu-law coding, voltage to sample conversion and the effect LFO's coefficients and motion.
#include "hosted/common/EffectLfo.h"
#include "hosted/common/MuLaw.h"
#include "hosted/common/SampleConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace vemla::orvek;

// Samples 32635 and 32767 share the top positive code, so the loudest input clips to 32124. Zero
// has the code 0xFF, while -1 already falls in the first negative step and decodes to -8.
TEST (MuLaw, EncodesTheListedSamples)
{
    struct Case
    {
        int sample, code, decoded;
    };
    const Case cases[] = {
        { 32767, 0x80, 32124 }, { 32635, 0x80, 32124 }, { -32768, 0x00, -32124 }, { -1, 0x7E, -8 },    { -4, 0x7E, -8 },
        { 0, 0xFF, 0 },         { 1, 0xFF, 0 },         { 100, 0xF2, 104 },       { 1000, 0xCE, 988 },
    };
    for (const auto& c : cases)
    {
        const auto code = encodeMuLaw ((std::int16_t) c.sample);
        EXPECT_EQ (code, c.code) << c.sample;
        EXPECT_EQ (muLawToInt16[code], c.decoded) << c.sample;
    }
}

TEST (MuLaw, EveryInt16RoundTripsWithinItsSegmentStep)
{
    // The counter is an int because an int16_t could never pass 32767 to end the loop.
    for (int sample = -32768; sample <= 32767; ++sample)
    {
        const int decoded = muLawToInt16[encodeMuLaw ((std::int16_t) sample)];
        // The widest error is at the clipped end: -32768 decodes to -32124, which is 644 away.
        ASSERT_LE (std::abs (decoded - sample), 644) << sample;
        ASSERT_EQ (decoded < 0, sample < 0) << sample; // the sign survives, -1 decodes to -8
    }
}

TEST (MuLaw, DecodeTables)
{
    EXPECT_EQ (muLawToInt16[0x80], 32124);
    EXPECT_EQ (muLawToInt16[0x00], -32124);
    EXPECT_EQ (muLawToInt16[0xFF], 0);
    EXPECT_EQ (muLawToInt16[0x7F], 0);
    // The float table holds five decimals: 32124 / 32768 = 0.980347 is stored as 0.98035.
    EXPECT_EQ (muLawToFloat[0x80], 0.98035f);
    EXPECT_EQ (muLawToFloat[0xFE], 0.00024f);
    EXPECT_EQ (muLawToFloat[0xFD], 0.00049f);
    for (int code = 0; code < 256; ++code)
        EXPECT_NEAR (muLawToFloat[(std::size_t) code], muLawToInt16[(std::size_t) code] / 32768.0, 0.5e-5 + 1e-7)
            << code;
}

TEST (VoltsToSample, ListedVoltages)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        float volts;
        int sample;
    };
    // One volt is 32767 / 5 = 6553.4 steps, rounded to the nearest: 0.5 V is 3276.7 and gives
    // 3277. Finite voltages beyond 5 V clamp, but infinities and NaN give 0.
    const Case cases[] = {
        { 5.0f, 32767 }, { 7.5f, 32767 }, { -5.0f, -32767 }, { -9.0f, -32767 }, { 1.0f, 6553 },
        { 0.5f, 3277 },  { 0.0f, 0 },     { infinity, 0 },   { -infinity, 0 },  { std::nanf (""), 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (voltsToSample (c.volts), c.sample) << c.volts;
    // The way back scales by 5 / 32768 instead, so a 5 V input returns as 4.99985 V.
    EXPECT_FLOAT_EQ (sampleToVolts (32767), 4.99984741f);
    EXPECT_EQ (sampleToVolts (-32768), -5.0f);
}

TEST (EffectLfo, CoefficientsOfTheListedFrequencies)
{
    struct Case
    {
        float frequency, coefficient;
    };
    const Case cases[] = {
        { 1.5625e-5f, 1.999992f },
        { 9.375e-6f, 2.0f * std::cos (2.0f * 3.14159265f * 32.0f * 9.375e-6f) },
        { 1.0f / 128.0f, 0.0f },
        { 1.0f / 64.0f, -2.0f }, // half a cycle per step
    };
    for (const auto& c : cases)
    {
        EffectLfo lfo;
        setEffectLfoFrequency (lfo, c.frequency);
        EXPECT_NEAR (lfo.coefficient, c.coefficient, 2e-5f) << c.frequency;
        // With cos (turn) = c / 2, a half-amplitude cosine is c / 4 one step away from phase zero
        // and 0.5 at phase zero itself.
        EXPECT_EQ (lfo.y1, lfo.coefficient / 4.0f);
        EXPECT_EQ (lfo.y2, 0.5f);
    }
}

TEST (EffectLfo, SwingsAsACosineOfHalfAmplitudeFromPhaseZero)
{
    // 32 x f = 0.05: c = 1.92, so each step turns the phase by acos (c / 2).
    EffectLfo lfo;
    setEffectLfoFrequency (lfo, 0.05f / 32.0f);
    ASSERT_NEAR (lfo.coefficient, 1.92f, 1e-6f);
    // The turn comes from the coefficient and not from the frequency, because 1.92 only
    // approximates 2 cos (2 pi x 0.05) = 1.902.
    const double turn = std::acos (lfo.coefficient / 2.0);
    float low = 1.0f, high = -1.0f;
    for (int k = 0; k < 200; ++k)
    {
        lfo.step();
        // The first step yields phase zero, so k = 0 expects 0.5.
        ASSERT_NEAR (lfo.value(), 0.5 * std::cos (turn * k), 1e-4) << k;
        low = std::fmin (low, lfo.value());
        high = std::fmax (high, lfo.value());
    }
    EXPECT_EQ (high, 0.5f);
    // A turn is about 0.284 radians, so steps can straddle the trough and miss -0.5 by up to about
    // 0.005.
    EXPECT_NEAR (low, -0.5f, 0.01f);
}
