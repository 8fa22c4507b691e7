// The response functions that the filter displays draw, checked against what the modules play:
// impulse responses of diode-ridge, twin-morph and ladder-orvek rendered through the rig and
// compared, frequency by frequency, with the functions fed the module's own coefficients.

#include "modules/dsp/FilterResponses.h"
#include "modules/dsp/FilterShaping.h"
#include "support/ImpulseResponse.h"
#include "support/Rig.h"
#include "support/SignalAnalysis.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Measures real modules and holds closed-form response functions to the result. The module tests
// build a fresh Rig per case, wire a TestSource into one module, set its parameters by index and
// render. Most of them send an impulse and evaluate the output spectrum at chosen frequencies,
// while the drive test sends a sine and extracts its mean and fundamental. The expected values
// come from coefficients computed here or from the ladder's own snapshot. The other tests skip the
// rig and give the functions hand-made coefficients or records, to pin what happens at range
// limits and for unusable input.
constexpr double rate = 48000.0;
constexpr float impulse = 0.01f; // small enough that every drive stage is linear
// At 48 kHz this is about 0.34 s. The tail must have died away by then, because whatever is cut
// off would show up as an error in the measured spectrum.
constexpr int responseLength = 16384;
// Runs from DC to just below the 24 kHz Nyquist limit of a 48 kHz rig, so both ends of each
// response are covered.
const double probeHz[] = { 0.0, 60.0, 250.0, 700.0, 1000.0, 1500.0, 3000.0, 7000.0, 15000.0, 23000.0 };

// Builds a record by hand, so a test can choose the stage coefficient a directly instead of
// deriving it from a cutoff. The 1000 Hz entry is fixed and does not follow a. The values are
// positional and must stay in the order of the struct's fields.
SaturatingFilterSnapshot ladderRecord (float a, float resonance, float drive, float level = 1.0f,
                                       float sampleRate = 48000.0f)
{
    return { 1000.0f, resonance, drive, level, a, sampleRate, 1, 1 };
}
} // namespace

//==============================================================================
TEST (FilterResponsesSvf, DiodeRidgeOutputsMatchTheStateVariableResponse)
{
    struct Case
    {
        float cutoffHz, resonance;
        double sampleRate;
    };
    const Case cases[] = {
        { 1000.0f, 0.0f, 48000.0 }, { 300.0f, 0.6f, 48000.0 }, { 5000.0f, 0.9f, 44100.0 }, { 18000.0f, 0.3f, 96000.0 }
    };

    for (const auto& c : cases)
    {
        // A new rig per case starts with empty filter states, so no tail from the previous case
        // leaks into this response.
        Rig rig (c.sampleRate);
        TestSource source (rig);
        auto diode = rig.add (ModuleType::diodeRidge);
        rig.connect (source.id(), 0, diode, 0);
        // The order is the module's parameter order. Entries 2 and 3 are drive and character, both
        // zero here, and the last one scales the outputs, which is why 0.7 returns in the gain
        // below.
        const float parameters[] = { c.cutoffHz, c.resonance, 0.0f, 0.0f, 1.0f, 0.7f };
        for (int p = 0; p < 6; ++p)
            rig.setParameter (diode, p, parameters[p]);
        const auto h = renderImpulseResponses (rig, source, 0,
                                               { rig.watch (diode, 0), rig.watch (diode, 1), rig.watch (diode, 2) },
                                               impulse, responseLength);

        // The display's view: the module's coefficients and its drive's small-signal gain.
        const auto coefficients =
            makeSvfCoefficients (c.cutoffHz, resonanceToDamping (c.resonance), (float) (1.0 / c.sampleRate));
        const double gain = asymmetricDriveGains (0.0f, 0.0f).meanGain * 0.7;
        for (double f : probeHz)
        {
            // Matters for the 44.1 kHz case, whose Nyquist limit is 22050 Hz, so the 23000 Hz
            // probe is skipped there.
            if (f >= 0.5 * c.sampleRate)
                continue; // a measured response repeats above Nyquist; the function holds at its limit
            const auto expected = svfResponse (coefficients, c.sampleRate, f);
            // This variant takes the gain as an argument, whereas the complex response above is
            // unscaled and has to be multiplied by it in the check.
            const auto magnitudes = svfResponseMagnitudes (coefficients, c.sampleRate, f, gain);
            const std::complex<double> expectedOutputs[] = { expected.low, expected.band, expected.high };
            const double expectedMagnitudes[] = { magnitudes.low, magnitudes.band, magnitudes.high };
            for (int o = 0; o < 3; ++o)
            {
                // Dividing by the impulse height turns the spectrum into the response to a unit
                // impulse.
                const auto measured = responseAt (h[(size_t) o], f, c.sampleRate) / (double) impulse;
                // Absolute up to a magnitude of 1 and relative above it: a resonant peak of 10 may
                // be off by 0.02, while a deep stop band is still held to 0.002.
                const double tolerance = 2e-3 * std::max (1.0, std::abs (measured));
                SCOPED_TRACE (::testing::Message() << c.cutoffHz << " Hz, resonance " << c.resonance << ", output " << o
                                                   << " at " << f << " Hz");
                // The difference is taken between complex numbers, so a wrong phase fails even
                // when the magnitude is right.
                EXPECT_NEAR (std::abs (measured - gain * expectedOutputs[o]), 0.0, tolerance);
                EXPECT_NEAR (std::abs (measured), expectedMagnitudes[o], tolerance);
            }
        }
    }
}

TEST (FilterResponsesSvf, TwinMorphFiltersAreTheCrossfadedResponsesAtTheirSpreadCutoffs)
{
    struct Case
    {
        float morph, spread, resonance;
    };
    const Case cases[] = { { 0.0f, 1.0f, 0.2f }, { 0.3f, 2.0f, 0.7f }, { 0.75f, 0.5f, 0.5f }, { 1.0f, 3.0f, 0.0f } };
    const float cutoffHz = 1200.0f;

    for (const auto& c : cases)
    {
        Rig rig (rate);
        TestSource source (rig);
        auto twin = rig.add (ModuleType::twinMorph);
        rig.connect (source.id(), 0, twin, 0);
        const float parameters[] = { cutoffHz, c.resonance, c.morph, c.spread, 0.0f, 1.0f, 1.0f };
        for (int p = 0; p < 7; ++p)
            rig.setParameter (twin, p, parameters[p]);
        const auto h = renderImpulseResponses (rig, source, 0, { rig.watch (twin, 0), rig.watch (twin, 1) }, impulse,
                                               responseLength);

        const float k = resonanceToDamping (c.resonance);
        // 0.42 x 48000 = 20160 Hz, the ceiling handed to spreadCutoff for both filters.
        const float limit = (float) (0.42 * rate);
        const auto a = makeSvfCoefficients (spreadCutoff (cutoffHz, c.spread, false, limit), k, (float) (1.0 / rate));
        const auto b = makeSvfCoefficients (spreadCutoff (cutoffHz, c.spread, true, limit), k, (float) (1.0 / rate));
        for (double f : probeHz)
        {
            const auto ra = svfResponse (a, rate, f), rb = svfResponse (b, rate, f);
            // Fades low to band over the first half of x and band to high over the second. At 0.3
            // it gives 40% low and 60% band, at 0.75 equal parts of band and high. The blend works
            // on complex values because the outputs differ in phase, so fading magnitudes would
            // give another curve.
            const auto fade = [] (const SvfResponse& r, double x)
            { return x < 0.5 ? r.low + (r.band - r.low) * (2.0 * x) : r.band + (r.high - r.band) * (2.0 * (x - 0.5)); };
            // The second filter runs through the morph backwards: at morph 0.3 it sits at 0.7,
            // which is 60% band and 40% high. At morph 0 the pair is a pure low-pass and a pure
            // high-pass.
            const std::complex<double> expected[] = { fade (ra, c.morph), fade (rb, 1.0 - c.morph) };
            for (int o = 0; o < 2; ++o)
            {
                const auto measured = responseAt (h[(size_t) o], f, rate) / (double) impulse;
                EXPECT_NEAR (std::abs (measured - expected[o]), 0.0, 2e-3 * std::max (1.0, std::abs (measured)))
                    << "morph " << c.morph << ", spread " << c.spread << ", output " << o << " at " << f << " Hz";
            }
        }
    }
}

TEST (FilterResponsesSvf, EdgesOfTheFrequencyRange)
{
    struct Case
    {
        float cutoffHz, k;
    };
    const Case cases[] = { { 20.0f, 2.0f }, { 1000.0f, 0.08f }, { 15000.0f, 1.2f } };
    for (const auto& c : cases)
    {
        const auto coefficients = makeSvfCoefficients (c.cutoffHz, c.k, 1.0f / 48000.0f);
        // At DC a state variable filter passes its low output at unity and blocks band and high,
        // whatever the cutoff or damping.
        const auto dc = svfResponse (coefficients, 48000.0, 0.0);
        EXPECT_NEAR (std::abs (dc.low - 1.0), 0.0, 1e-9) << c.cutoffHz;
        EXPECT_NEAR (std::abs (dc.band), 0.0, 1e-9) << c.cutoffHz;
        EXPECT_NEAR (std::abs (dc.high), 0.0, 1e-9) << c.cutoffHz;

        // This is 23999.952 Hz. The exact comparisons below require every frequency from Nyquist
        // upwards to be evaluated at this very point, not merely near it.
        const auto limit = svfResponse (coefficients, 48000.0, 0.499999 * 48000.0);
        for (double above : { 24000.0, 30000.0, 1e9 })
        {
            const auto r = svfResponse (coefficients, 48000.0, above);
            EXPECT_EQ (r.low, limit.low) << above;
            EXPECT_EQ (r.band, limit.band) << above;
            EXPECT_EQ (r.high, limit.high) << above;
        }
    }

    // Coefficients whose denominator vanishes give silence instead of a division by zero.
    const auto zero = svfResponse (SvfCoefficients{ 0.0f, 0.0f, 1.0f, 0.0f, 0.0f }, 48000.0, 0.0);
    EXPECT_EQ (zero.low, std::complex<double>{});
    EXPECT_EQ (zero.high, std::complex<double>{});
}

//==============================================================================
TEST (FilterResponsesLadder, MagnitudesMatchTheLadderModuleImpulseResponse)
{
    struct Case
    {
        float cutoffHz, resonance, drive, level;
    };
    const Case cases[] = { { 800.0f, 0.0f, 0.0f, 1.0f },
                           { 2000.0f, 0.5f, 0.2f, 0.85f },
                           { 300.0f, 0.8f, 0.1f, 0.5f },
                           { 6000.0f, 1.0f, 0.5f, 1.0f } };

    for (const auto& c : cases)
    {
        Rig rig (rate);
        TestSource source (rig);
        auto ladder = rig.add (ModuleType::ladderOrvek);
        rig.connect (source.id(), 0, ladder, 0);
        // Order: cutoff, resonance, drive, a fourth parameter held at 1, and level.
        const float parameters[] = { c.cutoffHz, c.resonance, c.drive, 1.0f, c.level };
        for (int p = 0; p < 5; ++p)
            rig.setParameter (ladder, p, parameters[p]);
        const auto h = renderImpulseResponses (rig, source, 0,
                                               { rig.watch (ladder, 0), rig.watch (ladder, 1), rig.watch (ladder, 2) },
                                               impulse, responseLength);

        // The module's own record, as the display reads it.
        const auto record = rig.engine().readLadderFilterSnapshot (ladder).snapshot;
        // A self-oscillating ladder has no decaying impulse response to compare with, so an
        // unstable case must stop the test here.
        ASSERT_TRUE (ladderFeedbackIsStable (record)) << c.cutoffHz;
        for (double f : probeHz)
        {
            // Drive and level are already part of the record, so no separate gain is applied as in
            // the diode-ridge test.
            const auto expected = ladderResponseMagnitudes (record, f);
            const double expectedOutputs[] = { expected.twoPole, expected.fourPole, expected.saturated };
            for (int o = 0; o < 3; ++o)
            {
                // The function returns magnitudes without phase, so the measured response is
                // reduced to its magnitude as well.
                const double measured = std::abs (responseAt (h[(size_t) o], f, rate)) / (double) impulse;
                EXPECT_NEAR (measured, expectedOutputs[o], 2e-3 * std::max (1.0, measured))
                    << c.cutoffHz << " Hz, resonance " << c.resonance << ", output " << o << " at " << f << " Hz";
            }
        }
    }
}

TEST (FilterResponsesLadder, StabilityLimitSeparatesDecayFromSelfOscillation)
{
    // At a coefficient of 0.1 the limit is about 4.46; drive 1 makes the loop gain 7.36 resonance.
    struct Case
    {
        float resonance;
        bool stable;
    };
    // Solves a = 1 - exp (-2 pi f / rate) for a = 0.1, which gives about 804.9 Hz. The assertion
    // on the record's coefficient confirms that the module arrives at the same value.
    const float cutoffHz = (float) (-std::log (0.9) / (2.0 * std::numbers::pi) * rate);
    // The middle pair brackets the limit closely: 7.36 x 0.58 = 4.27 lies below 4.46, and 7.36 x
    // 0.64 = 4.71 lies above it.
    for (const auto& c : { Case{ 0.5f, true }, Case{ 0.58f, true }, Case{ 0.64f, false }, Case{ 0.8f, false } })
    {
        Rig rig (rate);
        TestSource source (rig);
        auto ladder = rig.add (ModuleType::ladderOrvek);
        rig.connect (source.id(), 0, ladder, 0);
        const float parameters[] = { cutoffHz, c.resonance, 1.0f, 1.0f, 1.0f };
        for (int p = 0; p < 5; ++p)
            rig.setParameter (ladder, p, parameters[p]);
        const auto h = renderImpulseResponses (rig, source, 0, { rig.watch (ladder, 1) }, impulse, 48000);

        const auto record = rig.engine().readLadderFilterSnapshot (ladder).snapshot;
        ASSERT_NEAR (record.fifth, 0.1f, 1e-5f);
        EXPECT_EQ (ladderFeedbackIsStable (record), c.stable) << c.resonance;
        // Covers the last 4800 of 48000 samples. A stable loop has faded far below the 0.01
        // impulse by then, while an unstable one must have grown past it.
        const double lastTenth = rms (h[0], 43200);
        if (c.stable)
            EXPECT_LT (lastTenth, 1e-6) << c.resonance;
        else
            EXPECT_GT (lastTenth, 0.05) << c.resonance; // rings on, held by the saturation
    }
}

TEST (FilterResponsesLadder, StabilityTableAndWhatItSilences)
{
    struct Case
    {
        float a, resonance, drive;
        std::uint8_t valid;
        float sampleRate;
        bool stable;
        // Kept apart from stable because the two can differ: the last row has a stable loop, yet
        // its 7999 Hz sample rate still silences the response.
        bool silent;
    };
    // Resonance 1 and drive 1: loop gain 7.36, below 0.9999 x 9 at 0.5, above about 4.46 at 0.1
    // and about 1.38 at 0.96.
    const Case cases[] = {
        { 0.5f, 1.0f, 1.0f, 1, 48000.0f, true, false },  { 0.1f, 1.0f, 1.0f, 1, 48000.0f, false, true },
        { 0.96f, 1.0f, 1.0f, 1, 48000.0f, false, true }, { 0.5f, 0.3f, 0.2f, 0, 48000.0f, false, true },
        { 1.0f, 0.0f, 0.0f, 1, 48000.0f, false, true },  { 0.0f, 0.0f, 0.0f, 1, 48000.0f, false, true },
        { 0.5f, 0.3f, 0.2f, 1, 7999.0f, true, true },
    };
    for (const auto& c : cases)
    {
        auto record = ladderRecord (c.a, c.resonance, c.drive, 1.0f, c.sampleRate);
        // ladderRecord marks its records as valid, so the row's own flag has to be written
        // afterwards.
        record.valid = c.valid;
        EXPECT_EQ (ladderFeedbackIsStable (record), c.stable) << c.a << " " << c.resonance;
        const auto m = ladderResponseMagnitudes (record, 440.0);
        // Silence means exactly zero on all three outputs, so a merely quiet response does not
        // count.
        EXPECT_EQ (m.saturated == 0.0 && m.fourPole == 0.0 && m.twoPole == 0.0, c.silent) << c.a << " " << c.resonance;
    }
}

TEST (FilterResponsesLadder, WithoutResonanceTheDriveIsFlatAndTheStagesFilter)
{
    for (float drive : { 0.0f, 0.4f, 1.0f })
    {
        const auto record = ladderRecord (0.2f, 0.0f, drive, 0.5f);
        for (double f : { 0.0, 100.0, 2000.0, 20000.0 })
        {
            const auto m = ladderResponseMagnitudes (record, f);
            // With no resonance there is no feedback, so this output is a plain gain at every
            // frequency: drive 0.4 and level 0.5 give 3.8 x 0.5 = 1.9.
            EXPECT_NEAR (m.saturated, (7.0 * drive + 1.0) * 0.5, 1e-6) << drive << " " << f;
            const double w = 2.0 * std::numbers::pi * f / 48000.0;
            // Magnitude of one one-pole stage, y = 0.2 x + 0.8 y', where y' is the previous
            // output. It is 1 at DC and falls towards 0.2 / 1.8 = 0.11 at Nyquist. Stages in
            // series multiply, hence the powers 4 and 2 below.
            const double stage = std::abs (0.2 / (1.0 - 0.8 * std::polar (1.0, -w)));
            EXPECT_NEAR (m.fourPole, std::pow (stage, 4.0) * m.saturated, 1e-6 * m.saturated) << drive << " " << f;
            EXPECT_NEAR (m.twoPole, std::pow (stage, 2.0) * m.saturated, 1e-6 * m.saturated) << drive << " " << f;
        }
    }
}

//==============================================================================
TEST (FilterResponsesDrive, GainsOfTheHalfWavesMatchTheDiodeRidgeModule)
{
    // A small sine into diode-ridge: the low-pass passes the mean (the DC term) unfiltered, and
    // the fundamental's gain is the mean gain.
    struct Case
    {
        float drive, character;
    };
    for (const auto& c : { Case{ 0.0f, 0.0f }, Case{ 0.5f, 0.0f }, Case{ 1.0f, 1.0f }, Case{ 0.6f, -0.8f } })
    {
        const auto gains = asymmetricDriveGains (c.drive, c.character);
        // Without character both half-waves get the same gain, so the terms that come from
        // asymmetry must be exactly zero.
        if (c.character == 0.0f)
        {
            EXPECT_EQ (gains.dcTerm, 0.0);
            EXPECT_EQ (gains.secondHarmonic, 0.0);
        }

        Rig rig (rate);
        TestSource source (rig);
        auto diode = rig.add (ModuleType::diodeRidge);
        rig.connect (source.id(), 0, diode, 0);
        // The cutoff lies a hundred times above the 100 Hz tone, so the filter hardly changes the
        // fundamental's level or phase.
        const float parameters[] = { 10000.0f, 0.0f, c.drive, c.character, 0.0f, 1.0f };
        for (int p = 0; p < 6; ++p)
            rig.setParameter (diode, p, parameters[p]);
        const int low = rig.watch (diode, 0);

        // 100 Hz, 0.01 V: 480 samples a period, 100 periods.
        constexpr float amplitude = 0.01f;
        std::vector<float> out;
        for (int s = 0; s < 48000; ++s)
        {
            source.set (0, amplitude * (float) std::sin (2.0 * std::numbers::pi * 100.0 * s / rate));
            // Rendered one sample at a time, because the source holds a fixed voltage that has to
            // be updated before each sample.
            out.push_back (rig.renderSamples (1).voltages (low)[0]);
        }
        double mean = 0.0, fundamental = 0.0;
        // Drops the first half second as settling. The remaining 24000 samples are exactly 50
        // periods, so the sine itself adds nothing to the mean.
        for (int s = 24000; s < 48000; ++s)
        {
            mean += out[(size_t) s];
            fundamental += out[(size_t) s] * std::sin (2.0 * std::numbers::pi * 100.0 * s / rate);
        }
        mean /= 24000.0;
        // Correlating A sin with a unit sine over N samples sums to A N / 2, and multiplying by 2
        // / N returns A.
        fundamental *= 2.0 / 24000.0;
        // The tolerance is 1% of the mean gain, not of the DC term, because that term is zero for
        // the symmetric cases.
        EXPECT_NEAR (mean / amplitude, gains.dcTerm, 0.01 * gains.meanGain) << c.drive << " " << c.character;
        EXPECT_NEAR (fundamental / amplitude, gains.meanGain, 0.01 * gains.meanGain) << c.drive << " " << c.character;
    }
}
