// spectral-delta, tone-horizon and formant-chamber through the rig: ridge and formant
// frequencies in their records, the ridges' measured band-pass responses, tilt in decibels,
// dry/wet mix, the right input's normalling and channel counts.

#include "modules/SpectralFilters.h"
#include "modules/dsp/FilterResponses.h"
#include "modules/dsp/SpectralShaping.h"
#include "support/ImpulseResponse.h"
#include "support/ModuleReadings.h"
#include "support/Rig.h"
#include "support/SignalAnalysis.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Position in the list is the parameter index, so callers must give the values in the module's own
// parameter order. A list shorter than the parameter set leaves the later parameters as they were.
void setParameters (Rig& rig, std::uint32_t module, const std::vector<float>& values)
{
    for (std::size_t p = 0; p < values.size(); ++p)
        rig.setParameter (module, (int) p, values[p]);
}

// Takes an amplitude ratio, not a power ratio, so a gain of 2 is about 6.02 dB. The gain has to be
// above zero: zero gives minus infinity and a negative value gives NaN, and neither would pass
// EXPECT_NEAR.
double decibels (double gain)
{
    return 20.0 * std::log10 (gain);
}
} // namespace

//==============================================================================
TEST (SpectralFiltersDelta, RidgesAreBandPassesAtTheirFrequencies)
{
    struct Case
    {
        float centreHz, spread, resonance, tilt, drive, level;
    };
    const Case cases[] = { { 820.0f, 0.72f, 0.58f, 0.0f, 0.18f, 0.82f },
                           { 300.0f, 2.0f, 0.9f, 0.6f, 0.5f, 1.0f },
                           { 4000.0f, 1.0f, 0.2f, -1.0f, 0.0f, 0.5f } };
    for (const auto& c : cases)
    {
        // A new rig for each case, so no filter state rings over from the case before.
        Rig rig;
        TestSource source (rig);
        auto delta = rig.add (ModuleType::spectralDelta);
        rig.connect (source.id(), 0, delta, 0);
        setParameters (rig, delta, { c.centreHz, c.spread, c.resonance, c.tilt, c.drive, c.level });
        // The responses come back in watch order: entries 0 to 2 are the ridges and entry 3 is
        // their mix. The 0.001 given here is divided out again below, so the two must stay equal.
        const auto h = renderImpulseResponses (
            rig, source, 0, { rig.watch (delta, 0), rig.watch (delta, 1), rig.watch (delta, 2), rig.watch (delta, 3) },
            0.001f, 16384);

        const auto record = rig.engine().readSpectralFilterSnapshot (delta).snapshot;
        // The last argument is the upper frequency limit, 0.42 of the sample rate: 20160 Hz at 48
        // kHz.
        const auto ridgeHz = bandFrequencies (c.centreHz, c.spread, 0.42f * 48000.0f);
        EXPECT_EQ (record.bandHz, ridgeHz);
        // The comparison above uses the same helper on its expected side, so this pins the lowest
        // ridge independently: spread is in octaves, and 300 Hz with spread 2 gives 300 / 4 = 75
        // Hz.
        EXPECT_NEAR (ridgeHz[0], c.centreHz * std::exp2 (-c.spread), 1e-2f);
        const auto gains = bandGainTilt (c.tilt);
        // Drive 0 still leaves a factor of 0.2, so the third case expects 5 x 0.2 x 0.5 = 0.5
        // rather than silence. The first case gives 5 x 0.488 x 0.82, about 2.
        const double inputGain = 5.0 * (1.6 * c.drive + 0.2) * c.level;
        for (double f : { 100.0, 500.0, 1000.0, 3000.0, 10000.0 })
        {
            // Starts at zero and is summed as complex numbers, so the phase differences between
            // ridges count in the expected mix.
            std::complex<double> mix;
            for (int r = 0; r < 3; ++r)
            {
                // The damping falls as resonance rises: resonance 0.9 gives 0.2, resonance 0.2
                // gives 1.6.
                const auto coefficients =
                    makeSvfCoefficients (ridgeHz[(size_t) r], 2.0f * (1.0f - c.resonance), 1.0f / 48000.0f);
                const auto expected = inputGain * svfResponse (coefficients, 48000.0, f).band;
                // Tilt weights the ridges in the mix alone; the separate ridge outputs are
                // compared without it.
                mix += (double) gains[(size_t) r] * expected / 3.0;
                const auto measured = responseAt (h[(size_t) r], f, 48000.0) / 0.001;
                // The difference is taken between complex values, so a phase error fails as well
                // as a level error. The tolerance is relative for responses above 1 and a fixed
                // 3e-3 below that, where a relative one would become too strict near zero.
                EXPECT_NEAR (std::abs (measured - expected), 0.0, 3e-3 * std::max (1.0, std::abs (expected)))
                    << c.centreHz << " Hz centre, ridge " << r << " at " << f << " Hz";
            }
            const auto measuredMix = responseAt (h[3], f, 48000.0) / 0.001;
            EXPECT_NEAR (std::abs (measuredMix - mix), 0.0, 3e-3 * std::max (1.0, std::abs (mix))) << f;
        }
    }
}

TEST (SpectralFiltersDelta, CentreSpreadAndResonanceFollowTheirInputs)
{
    struct Case
    {
        float pitch, cutoffCv, spreadCv, resonanceCv, spread, resonance;
        float expectedCentre, expectedSpread, expectedResonance;
    };
    // Pitch moves the centre an octave per volt and the spread CV adds 0.1 octave per volt. The
    // second row gives 820 x 2^(0 + 5/5) = 1640 Hz, spread 1 + 10 x 0.1 = 2 and resonance 0.5 + 4
    // x 0.05 = 0.7. The last row runs into the other limits: 20160 Hz, spread 0 and resonance
    // 0.05.
    const Case cases[] = {
        { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 1640.0f, 0.0f, 0.5f },     // spread 0 stacks the ridges
        { 0.0f, 5.0f, 10.0f, 4.0f, 1.0f, 0.5f, 1640.0f, 2.0f, 0.7f },    // CV: an octave per 5 V, 0.05 per volt
        { -1.0f, -5.0f, 20.0f, 20.0f, 3.0f, 0.9f, 205.0f, 4.0f, 0.98f }, // stops at 4 octaves and 0.98
        { 10.0f, 10.0f, -20.0f, -20.0f, 0.5f, 0.5f, 20160.0f, 0.0f, 0.05f },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto delta = rig.add (ModuleType::spectralDelta);
        // Source output i feeds input i: audio, pitch, cutoff CV, spread CV, resonance CV. The set
        // calls below rely on this numbering.
        for (int i = 0; i < 5; ++i)
            rig.connect (source.id(), i, delta, i);
        source.set (0, 1.0f);
        source.set (1, c.pitch);
        source.set (2, c.cutoffCv);
        source.set (3, c.spreadCv);
        source.set (4, c.resonanceCv);
        setParameters (rig, delta, { 820.0f, c.spread, c.resonance, 0.3f, 0.18f, 0.82f });
        const int a = rig.watch (delta, 0), b = rig.watch (delta, 1), cc = rig.watch (delta, 2);
        const auto out = rig.renderSamples (50);

        SCOPED_TRACE (::testing::Message() << "pitch " << c.pitch << ", cutoff CV " << c.cutoffCv);
        const auto record = rig.engine().readSpectralFilterSnapshot (delta).snapshot;
        // The tolerance scales with the centre: about 0.016 Hz at 1640 Hz and 0.2 Hz at 20160 Hz.
        EXPECT_NEAR (readoutOf (rig, delta), c.expectedCentre, c.expectedCentre * 1e-5f);
        EXPECT_NEAR (record.baseHz, c.expectedCentre, c.expectedCentre * 1e-5f);
        EXPECT_NEAR (record.shapes[0], c.expectedSpread, 1e-6f);
        EXPECT_NEAR (record.shapes[1], c.expectedResonance, 1e-6f);
        EXPECT_NEAR (record.shapes[2], 0.3f, 1e-6f);
        EXPECT_NEAR (record.drive, 0.18f, 1e-6f);
        // With spread 0 the outer ridges have the same frequency, so their outputs must match
        // sample for sample. With any other spread even neighbouring ridges must differ, which
        // shows that the spread reaches the filters and not just the record.
        if (c.expectedSpread == 0.0f)
            EXPECT_EQ (out.voltages (a), out.voltages (cc));
        else
            EXPECT_NE (out.voltages (a), out.voltages (b));
    }
}

//==============================================================================
TEST (SpectralFiltersTone, TiltRaisesHighsAndLowersLowsByHalfEach)
{
    struct Case
    {
        float tiltDb, stereoTilt, tiltCv, expectedLeftDb, expectedRightDb;
    };
    // Stereo tilt adds 6 dB per unit on the left and takes it off on the right: -6 dB with -0.5
    // gives -6 - 3 = -9 dB left and -6 + 3 = -3 dB right. The last row gets its tilt from the CV
    // alone, 5 x 2.4 = 12 dB.
    const Case cases[] = {
        { 12.0f, 0.0f, 0.0f, 12.0f, 12.0f },
        { 12.0f, 1.0f, 0.0f, 18.0f, 6.0f }, // the left side stops at 18 dB
        { -6.0f, -0.5f, 0.0f, -9.0f, -3.0f },
        { 0.0f, 0.0f, 5.0f, 12.0f, 12.0f }, // 2.4 dB per volt
    };
    for (const auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto tone = rig.add (ModuleType::toneHorizon);
        rig.connect (source.id(), 0, tone, 0);
        rig.connect (source.id(), 2, tone, 2);
        source.set (2, c.tiltCv);
        // The last two values are mix and output level. Both are 1, so the measured gain is that
        // of the tilt with no dry signal in it.
        setParameters (rig, tone, { 100.0f, c.tiltDb, c.stereoTilt, 0.0f, 1.0f, 1.0f });
        const int left = rig.watch (tone, 0), right = rig.watch (tone, 1);

        // DC sees the low gain alone; a tone at Nyquist the high gain, with the little that the
        // one-pole low-pass still lets through there: c / (2 - c).
        source.set (0, 1.0f);
        const auto dc = rig.render (0.2);
        float nyquistLeft = 0.0f, nyquistRight = 0.0f;
        // Alternating +1 and -1 makes a tone at half the sample rate. The source has to change on
        // every sample, hence one-sample renders.
        for (int s = 0; s < 4000; ++s)
        {
            source.set (0, s % 2 == 0 ? 1.0f : -1.0f);
            const auto out = rig.renderSamples (1);
            if (s < 2000)
                continue; // the low-pass leaves the DC it held
            // The output changes sign from sample to sample, so the peak of its absolute value is
            // the gain for this input of amplitude 1.
            nyquistLeft = std::max (nyquistLeft, std::fabs (out.voltages (left)[0]));
            nyquistRight = std::max (nyquistRight, std::fabs (out.voltages (right)[0]));
        }

        SCOPED_TRACE (::testing::Message() << c.tiltDb << " dB, stereo " << c.stereoTilt << ", CV " << c.tiltCv);
        const auto record = rig.engine().readToneFilterSnapshot (tone).snapshot;
        EXPECT_FLOAT_EQ (record.leftTiltDb, c.expectedLeftDb);
        EXPECT_FLOAT_EQ (record.rightTiltDb, c.expectedRightDb);
        // Input 1 has no cable here, so the right-hand measurements run on the left input's
        // signal.
        EXPECT_EQ (record.rightUnconnected, 1);
        // Half of the tilt is taken from the lows: a 12 dB tilt leaves DC at -6 dB.
        EXPECT_NEAR (decibels (dc.voltages (left).back()), -0.5 * c.expectedLeftDb, 1e-3);
        EXPECT_NEAR (decibels (dc.voltages (right).back()), -0.5 * c.expectedRightDb, 1e-3);
        const double leak = record.coefficient / (2.0 - record.coefficient);
        const auto nyquistGain = [leak] (double tiltDb)
        {
            // Dividing by 40 rather than 20 gives half the tilt to each band: 12 dB makes the low
            // gain 10^-0.3, about 0.50, and the high gain 10^0.3, about 2.0. The high band is the
            // input less the low-pass, so it carries 1 - leak.
            const double low = std::pow (10.0, -tiltDb / 40.0), high = std::pow (10.0, tiltDb / 40.0);
            return std::fabs (low * leak + high * (1.0 - leak));
        };
        EXPECT_NEAR (nyquistLeft, nyquistGain (c.expectedLeftDb), 1e-3);
        EXPECT_NEAR (nyquistRight, nyquistGain (c.expectedRightDb), 1e-3);
        // This ignores the leak, hence the wide 0.3 dB tolerance; the two checks above include it.
        EXPECT_NEAR (decibels (nyquistLeft), 0.5 * c.expectedLeftDb, 0.3);
    }
}

TEST (SpectralFiltersTone, MixZeroPassesTheInputAndTheSplitStillShows)
{
    Rig rig;
    TestSource source (rig);
    auto tone = rig.add (ModuleType::toneHorizon);
    rig.connect (source.id(), 0, tone, 0);
    rig.connect (source.id(), 1, tone, 1);
    source.setRandom (0, 1);
    source.setRandom (1, 1);
    // Tilt and stereo tilt are strong on purpose: with mix 0 neither may reach the main outputs,
    // which leaves the input times the level of 0.5.
    setParameters (rig, tone, { 500.0f, 12.0f, 1.0f, 1.0f, 0.0f, 0.5f });
    // The source outputs are recorded beside the module's, so input and output are compared at the
    // same sample index and a delay in the dry path would fail.
    const int inL = rig.watch (source.id(), 0), inR = rig.watch (source.id(), 1);
    const int outL = rig.watch (tone, 0), outR = rig.watch (tone, 1), low = rig.watch (tone, 2),
              high = rig.watch (tone, 3);
    const auto out = rig.render (0.3);
    const auto l = out.voltages (inL), r = out.voltages (inR);
    for (std::size_t s = 0; s < l.size(); ++s)
    {
        // ASSERT ends the test at the first mismatch instead of reporting thousands of samples.
        ASSERT_FLOAT_EQ (out.voltages (outL)[s], std::clamp (0.5f * l[s], -10.0f, 10.0f)) << s;
        ASSERT_FLOAT_EQ (out.voltages (outR)[s], std::clamp (0.5f * r[s], -10.0f, 10.0f)) << s;
    }
    // The low and high outputs must carry signal even though the mix keeps the filtered sound out
    // of the main outputs.
    EXPECT_GT (rms (out.voltages (low)), 0.1);
    EXPECT_GT (rms (out.voltages (high)), 0.1);
    EXPECT_EQ (rig.engine().readToneFilterSnapshot (tone).snapshot.rightUnconnected, 0);
}

TEST (SpectralFiltersTone, AFourChannelTiltCvUsesChannelZeroForEveryChannel)
{
    Rig rig;
    TestSource source (rig);
    auto tone = rig.add (ModuleType::toneHorizon);
    rig.connect (source.id(), 0, tone, 0);
    rig.connect (source.id(), 2, tone, 2);
    source.set (0, 2.0f);
    // The four CV voltages differ, so channels that followed their own CV would come out different
    // from channel 0. The audio input has one channel, and the CV's count alone makes the output
    // four channels wide.
    source.set (2, { 3.0f, -5.0f, 0.0f, 5.0f });
    const int left = rig.watch (tone, 0), right = rig.watch (tone, 1);
    const auto out = rig.renderSamples (10);
    EXPECT_EQ (out.channelCounts (left).back(), 4);
    for (int n = 1; n < 4; ++n)
    {
        EXPECT_EQ (out.voltages (left, n), out.voltages (left, 0)) << n;
        EXPECT_EQ (out.voltages (right, n), out.voltages (left, 0)) << n; // right follows the left input
    }
}

//==============================================================================
TEST (SpectralFiltersFormant, FormantsFollowVowelRootAndSpread)
{
    struct Case
    {
        double rate;
        float root, vowel, spread, pitch, depth;
        float expected[3];
    };
    // Each formant is 1000 x (F / 1000)^spread x root / 110, where F is the vowel's own frequency.
    // For vowel 0 the first F is 800 Hz, so root 440 gives 800 x 4 = 3200 Hz. The ceiling is 0.42
    // of the sample rate: at 22050 Hz the third formant stops at 9261 Hz instead of 11600 Hz. In
    // the fifth row the root reaches its limit and gives 800 x 2000 / 110 = 14545.455 Hz.
    const Case cases[] = {
        { 48000.0, 110.0f, 2.5f, 1.0f, 0.0f, 1.0f, { 400.0f, 1400.0f, 2815.0f } },
        { 48000.0, 110.0f, 4.0f, 1.0f, 0.0f, 1.0f, { 325.0f, 700.0f, 2530.0f } },
        { 48000.0, 440.0f, 0.0f, 1.0f, 0.0f, 1.0f, { 3200.0f, 4600.0f, 11600.0f } },
        { 22050.0, 440.0f, 0.0f, 1.0f, 0.0f, 1.0f, { 3200.0f, 4600.0f, 9261.0f } },
        { 48000.0, 220.0f, 0.0f, 1.0f, 5.0f, 2.0f, { 14545.455f, 20160.0f, 20160.0f } }, // root stops at 2 kHz
        { 48000.0,
          110.0f,
          0.0f,
          0.55f,
          0.0f,
          1.0f,
          { 1000.0f * std::pow (0.8f, 0.55f), 1000.0f * std::pow (1.15f, 0.55f), 1000.0f * std::pow (2.9f, 0.55f) } },
    };
    for (const auto& c : cases)
    {
        Rig rig (c.rate);
        TestSource source (rig);
        auto formant = rig.add (ModuleType::formantChamber);
        // Pitch is the sole cable: the formant frequencies have to follow without any audio input.
        rig.connect (source.id(), 1, formant, 1);
        source.set (1, c.pitch);
        setParameters (rig, formant, { c.root, c.vowel, 0.72f, c.spread, 0.15f, c.depth, 0.85f });
        rig.renderSamples (3);
        const auto record = rig.engine().readFormantFilterSnapshot (formant).snapshot;
        SCOPED_TRACE (::testing::Message() << c.root << " Hz, vowel " << c.vowel << " at " << c.rate);
        for (int f = 0; f < 3; ++f)
            EXPECT_NEAR (record.bandHz[(size_t) f], c.expected[f], c.expected[f] * 1e-5f) << f;
        // The readout shows the root after pitch and depth, not a formant. 220 Hz with 5 V at
        // depth 2 would be 220 x 2^10 = 225280 Hz, so it reads 2000.
        EXPECT_NEAR (readoutOf (rig, formant), std::min (c.root * std::exp2 (c.pitch * c.depth), 2000.0f), 1e-2f);
        EXPECT_NEAR (record.shapes[0], c.vowel, 1e-6f);
    }
}

TEST (SpectralFiltersFormant, OutputsMixTheMeasuredFormantBands)
{
    Rig rig;
    TestSource source (rig);
    auto formant = rig.add (ModuleType::formantChamber);
    rig.connect (source.id(), 0, formant, 0);
    setParameters (rig, formant, { 110.0f, 1.0f, 0.8f, 1.0f, 0.5f, 1.0f, 0.7f });
    const auto h = renderImpulseResponses (
        rig, source, 0, { rig.watch (formant, 0), rig.watch (formant, 1), rig.watch (formant, 2) }, 0.001f, 16384);
    // The expected responses use the recorded frequencies, so this test covers the filters and the
    // mixing while the test above covers the frequencies themselves.
    const auto record = rig.engine().readFormantFilterSnapshot (formant).snapshot;
    const float k = 2.0f * (1.0f - 0.8f);
    for (double f : { 200.0, 400.0, 1700.0, 2600.0, 6000.0 })
    {
        std::complex<double> band[3];
        for (int i = 0; i < 3; ++i)
            band[i] =
                4.0 *
                svfResponse (makeSvfCoefficients (record.bandHz[(size_t) i], k, 1.0f / 48000.0f), 48000.0, f).band;
        // Output 0 is a weighted sum of the three bands, output 1 the average of the outer two,
        // output 2 the middle band alone. The common 0.7 is the level, the last parameter set
        // above.
        const std::complex<double> expected[] = { (0.72 * band[0] + band[1] + 0.58 * band[2]) * 0.44 * 0.7,
                                                  (band[0] + band[2]) * 0.5 * 0.7, band[1] * 0.7 };
        for (int o = 0; o < 3; ++o)
        {
            const auto measured = responseAt (h[(size_t) o], f, 48000.0) / 0.001;
            EXPECT_NEAR (std::abs (measured - expected[o]), 0.0, 3e-3 * std::max (1.0, std::abs (expected[o])))
                << "output " << o << " at " << f << " Hz";
        }
    }
}
