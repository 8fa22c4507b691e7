// harmonic-basin rendered through the rig: pitch, the groups' levels, the spectral envelope and
// its normalisation against the written formula, the limit at 0.45 x rate, the crossfade of the
// partial count, stretch, fold, sync, channel counts and the published display record.

#include "modules/HarmonicBasin.h"
#include "engine/ModuleSnapshots.h"
#include "support/ModuleReadings.h"
#include "support/Rig.h"
#include "support/SignalAnalysis.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <numeric>
#include <utility>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// The tests take this as the frequency at 0 V with coarse, fine and FM at zero, and derive the
// other expected pitches from it. The rate below has to equal the rig's sample rate, since
// frequency measurements and the sync test's phase increment are computed from it.
constexpr double middleC = 261.625565;
constexpr double rate = 48000.0;

// These values go straight to rig.connect as destination indices, so their order has to match the
// module's input ports. A port inserted in the module without a change here would patch the wrong
// input.
enum In
{
    inPitch,
    inFm,
    inPartialsCv,
    inTiltCv,
    inFocusCv,
    inStretchCv,
    inSync
};
// Output indices for rig.watch. RunsTheWidestInputsVoices also uses outMain as a position in its
// own list of watches, which works because that list is built from output 0 upwards.
enum Out
{
    outMain,
    outOdd,
    outEven,
    outSub
};
// Indices for setParameter, in the module's own order. Tilt, focus and width keep their defaults
// unless a test sets them, and several tests put those defaults into the formula as 0.45, 0.35 and
// 0.55.
enum Param
{
    pCoarse,
    pFine,
    pPartials,
    pTilt,
    pFocus,
    pWidth,
    pStretch,
    pFold,
    pLevel
};

void setParameters (Rig& rig, std::uint32_t id, std::initializer_list<std::pair<int, float>> values)
{
    for (auto [index, value] : values)
        rig.setParameter (id, index, value);
}

// A harmonic-basin with n partials, no fold, full level.
std::uint32_t addBasin (Rig& rig, float partials)
{
    auto id = rig.add (ModuleType::harmonicBasin);
    // With fold at zero and one partial, main equals odd. Level 1 puts a lone partial at a 5 V
    // peak, the scale on which the sync and fold expectations rest.
    setParameters (rig, id, { { pPartials, partials }, { pFold, 0.0f }, { pLevel, 1.0f } });
    return id;
}

const HarmonicSnapshot& displayOf (Rig& rig, std::uint32_t id)
{
    // The reference points into the module's slot, so its contents change with later renders. A
    // test that compares an earlier state has to copy it, as the crossfade test does by taking
    // amplitudes with plain auto.
    return rig.slot (id).display<HarmonicSnapshot>();
}

// The spectral envelope as written: a Gaussian bump over a power law, partials 1..limit summed to 1.
std::array<double, 16> expectedAmplitudes (int n, double tilt, double focus, double width, int limit)
{
    // Entries past limit stay zero, which is what the display has to show for partials that are
    // muted or beyond the count.
    std::array<double, 16> a{};
    // The count n shapes the bump while limit says how many partials sound. They differ when
    // partials are muted: the bump keeps its place for n, but the sum covers the audible ones
    // alone.
    for (int i = 1; i <= limit; ++i)
    {
        // Focus moves the centre from partial 1 to partial n, and width scales the spread with n.
        // For n = 12, focus 0.35 and width 0.55 the centre is 11 * 0.35 + 1 = 4.85 and the spread
        // 12 * 0.55 * 0.65 + 0.5 = 4.79.
        const double m = (i - ((n - 1) * focus + 1.0)) / (n * width * 0.65 + 0.5);
        // The 0.2 floor keeps partials far from the focus above zero, so a zero amplitude in the
        // display means muted or absent. At tilt 0 the exponent is still -0.25; at 0.45 it is
        // -1.4875.
        a[(size_t) i - 1] = (0.8 * std::exp (-0.5 * m * m) + 0.2) * std::pow ((double) i, -(2.75 * tilt + 0.25));
    }
    // Needs a limit of at least 1, otherwise the sum is zero and the division below yields NaN.
    const double sum = std::accumulate (a.begin(), a.end(), 0.0);
    for (auto& v : a)
        v /= sum;
    return a;
}

void expectAmplitudes (const HarmonicSnapshot& display, const std::array<double, 16>& expected, double tolerance)
{
    // Runs over the full sixteen entries, so a partial that should be silent but still has
    // amplitude fails too.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR (display.amplitudes[(size_t) i], expected[(size_t) i], tolerance) << "partial " << i + 1;
}
} // namespace

//==============================================================================
TEST (HarmonicBasinOscillator, PitchFollowsOneVoltPerOctaveAndTenVoltsOfFmPerOctave)
{
    struct Case
    {
        const char* name;
        float pitchVolts, coarse, fine, fmVolts;
        double expectedHz;
    };
    // Coarse and fine add up in semitones: -12 + 1 = -11, which gives 261.63 * 2^(-11/12) = 138.59
    // Hz.
    const Case cases[] = {
        { "middle C", 0.0f, 0.0f, 0.0f, 0.0f, middleC },
        { "one volt up", 1.0f, 0.0f, 0.0f, 0.0f, 2.0 * middleC },
        { "coarse -12 and fine 1", 0.0f, -12.0f, 1.0f, 0.0f, middleC * std::pow (2.0, -11.0 / 12.0) },
        { "ten volts of fm", 0.0f, 0.0f, 0.0f, 10.0f, 2.0 * middleC },
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        // A single partial makes main a pure sine, so its zero crossings give the fundamental
        // directly.
        auto osc = addBasin (rig, 1.0f);
        rig.connect (source.id(), 0, osc, inPitch);
        rig.connect (source.id(), 1, osc, inFm);
        source.set (0, c.pitchVolts);
        source.set (1, c.fmVolts);
        setParameters (rig, osc, { { pCoarse, c.coarse }, { pFine, c.fine } });
        const int main = rig.watch (osc, outMain), sub = rig.watch (osc, outSub);
        auto out = rig.render (1.0);

        SCOPED_TRACE (c.name);
        EXPECT_NEAR (zeroCrossingFrequency (out.voltages (main), rate), c.expectedHz, c.expectedHz * 1e-4);
        // The sub runs an octave below. Its tolerance is taken from the full pitch, so relative to
        // the sub's own frequency it is twice as wide as main's.
        EXPECT_NEAR (zeroCrossingFrequency (out.voltages (sub), rate), c.expectedHz / 2.0, c.expectedHz * 1e-4);
        // The readout and the display's f0 are reported numbers, not measurements on a waveform,
        // so they are held to a tolerance ten times tighter.
        EXPECT_NEAR (readoutOf (rig, osc), c.expectedHz, c.expectedHz * 1e-5);
        EXPECT_NEAR (displayOf (rig, osc).f0, c.expectedHz, c.expectedHz * 1e-5);
    }
}

TEST (HarmonicBasinOscillator, EachGroupIsNormalisedWithinItself)
{
    // One partial: main and odd carry it at full level, even is silent. Two partials: odd is
    // partial 1 alone and even partial 2 alone, each at full level.
    struct Case
    {
        float partials, level;
        float mainPeak, oddPeak, evenPeak;
        double oddHz, evenHz; // 0: not measured
    };
    // Peaks scale linearly with level: 5 V * 0.4 = 2 V. The -1 marks a main peak that is not
    // checked, because two summed partials peak at a value that depends on the envelope and their
    // phases.
    const Case cases[] = {
        { 1.0f, 1.0f, 5.0f, 5.0f, 0.0f, middleC, 0.0 },
        { 1.0f, 0.4f, 2.0f, 2.0f, 0.0f, middleC, 0.0 },
        { 2.0f, 1.0f, -1.0f, 5.0f, 5.0f, middleC, 2.0 * middleC },
    };
    for (auto& c : cases)
    {
        Rig rig;
        auto osc = addBasin (rig, c.partials);
        rig.setParameter (osc, pLevel, c.level);
        const int main = rig.watch (osc, outMain), odd = rig.watch (osc, outOdd), even = rig.watch (osc, outEven),
                  sub = rig.watch (osc, outSub);
        auto out = rig.render (0.5);

        SCOPED_TRACE (::testing::Message() << "partials " << c.partials << " level " << c.level);
        if (c.mainPeak >= 0.0f)
        {
            // A sampled sine can miss its crest. At middle C the nearest sample is at most half an
            // increment away, costing about 0.0007 V of 5 V, so 0.002 leaves room for that.
            EXPECT_NEAR (peak (out.voltages (main)), c.mainPeak, 0.002f);
        }
        EXPECT_NEAR (peak (out.voltages (odd)), c.oddPeak, 0.002f);
        EXPECT_NEAR (peak (out.voltages (even)), c.evenPeak, 0.002f);
        EXPECT_NEAR (peak (out.voltages (sub)), 5.0f * c.level, 0.002f);
        EXPECT_NEAR (zeroCrossingFrequency (out.voltages (odd), rate), c.oddHz, c.oddHz * 1e-4);
        if (c.evenHz > 0.0)
        {
            EXPECT_NEAR (zeroCrossingFrequency (out.voltages (even), rate), c.evenHz, c.evenHz * 1e-4);
        }
    }
}

TEST (HarmonicBasinOscillator, SyncEdgeRestartsEveryPhaseOfThatVoiceOnly)
{
    Rig rig;
    TestSource source (rig);
    auto osc = addBasin (rig, 2.0f);
    rig.connect (source.id(), 0, osc, inSync);
    // Two channels make two voices, both with sync low, so the later rise on channel 0 is an edge
    // for voice 0 alone.
    source.set (0, { 0.0f, 0.0f });
    const int odd = rig.watch (osc, outOdd), even = rig.watch (osc, outEven), sub = rig.watch (osc, outSub);
    // After 555 samples the phases have moved on: 555 * 0.00545 = 3.025 cycles for partial 1, and
    // half that for the sub, which puts the sub in its negative half and makes a missing reset
    // plain.
    rig.renderSamples (555);
    EXPECT_EQ (displayOf (rig, osc).syncHigh, 0);

    source.set (0, { 1.0f, 0.0f });
    auto out = rig.renderSamples (1);
    // The phases advance after the reset: the first sample sits one increment past 0.
    const double dt = middleC / rate;
    // One increment is 261.63 / 48000 = 0.00545 cycles, so odd reads 5 * sin (0.0342) = 0.171 V.
    // Partial 2 advances twice as far in that sample and the sub half as far.
    EXPECT_NEAR (out.voltages (odd, 0)[0], 5.0 * std::sin (2.0 * M_PI * dt), 1e-3);
    EXPECT_NEAR (out.voltages (even, 0)[0], 5.0 * std::sin (4.0 * M_PI * dt), 1e-3);
    EXPECT_NEAR (out.voltages (sub, 0)[0], 5.0 * std::sin (M_PI * dt), 1e-3);
    EXPECT_NEAR (rig.slot (osc).channels[0].phase, dt, 1e-9);
    EXPECT_EQ (displayOf (rig, osc).syncHigh, 1);
    // Voice 1 saw no edge.
    EXPECT_NEAR (out.voltages (odd, 1)[0], 5.0 * std::sin (2.0 * M_PI * std::fmod (556 * dt, 1.0)), 2e-3);
}

TEST (HarmonicBasinOscillator, StretchBendsThePartialsOffTheHarmonicSeries)
{
    // Partial 2 sits at r_2 f0 with r_2 = 2 (stretch / 15 + 1); the CV adds 0.02 per volt.
    struct Case
    {
        float stretch, stretchCvVolts;
        double expectedStretch;
    };
    // The CV rows give 5 V * 0.02 = 0.1, and 0.1 + 10 V * 0.02 = 0.3, which is expected as 0.2
    // because the sum is limited there.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0 }, { 0.2f, 0.0f, 0.2 }, { -0.1f, 0.0f, -0.1 }, { 0.0f, 5.0f, 0.1 }, { 0.1f, 10.0f, 0.2 }
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        // With two partials the even output is partial 2 alone, so its zero crossings measure the
        // stretched frequency without interference.
        auto osc = addBasin (rig, 2.0f);
        rig.connect (source.id(), 0, osc, inStretchCv);
        source.set (0, c.stretchCvVolts);
        rig.setParameter (osc, pStretch, c.stretch);
        const int even = rig.watch (osc, outEven);
        auto out = rig.render (1.0);

        // At stretch 0.2 the ratio is 2 * (0.2 / 15 + 1) = 2.0267, which puts partial 2 near 530.2
        // Hz instead of 523.3 Hz.
        const double expected = 2.0 * middleC * (c.expectedStretch / 15.0 + 1.0);
        EXPECT_NEAR (zeroCrossingFrequency (out.voltages (even), rate), expected, expected * 1e-4) << c.stretch;
        EXPECT_NEAR (displayOf (rig, osc).stretch, c.expectedStretch, 1e-6);
    }
}

TEST (HarmonicBasinOscillator, FoldCrossfadesMainIntoTheSineFolder)
{
    // With one partial the unfolded main equals the odd output.
    for (float fold : { 0.0f, 0.5f, 1.0f })
    {
        Rig rig;
        auto osc = addBasin (rig, 1.0f);
        rig.setParameter (osc, pFold, fold);
        const int main = rig.watch (osc, outMain), odd = rig.watch (osc, outOdd);
        auto out = rig.renderSamples (400);

        SCOPED_TRACE (fold);
        for (int k = 0; k < 400; ++k)
        {
            // Odd does not pass through the folder, so dividing it by its 5 V peak recovers the
            // folder's input for the same sample.
            const float x = out.voltages (odd)[k] / 5.0f;
            // Fold sets both the drive into the sine and the blend. At fold 0.5 and x = 1 the sine
            // is sin (4 * pi / 2) = 0, so half of x remains and main reads 2.5 V.
            const float expected = x + (std::sin ((6.0f * fold + 1.0f) * x * (float) M_PI * 0.5f) - x) * fold;
            ASSERT_NEAR (out.voltages (main)[k], 5.0f * expected, 1e-4f) << k;
        }
    }
}

TEST (HarmonicBasinOscillator, RunsTheWidestInputsVoices)
{
    Rig rig;
    TestSource source (rig);
    auto osc = addBasin (rig, 1.0f);
    rig.connect (source.id(), 0, osc, inPitch);
    rig.connect (source.id(), 1, osc, inSync);
    // Pitch has two channels and sync four, so the wider sync cable sets the voice count although
    // pitch is narrower.
    source.set (0, { 0.0f, -1.0f });
    source.set (1, 0.0f, 4);
    const int outputs[] = { rig.watch (osc, 0), rig.watch (osc, 1), rig.watch (osc, 2), rig.watch (osc, 3) };
    auto out = rig.render (0.5);

    for (int w : outputs)
        EXPECT_EQ (out.channelCounts (w).back(), 4);
    EXPECT_EQ (displayOf (rig, osc).channels, 4);
    // Voices 2 and 3 have no pitch channel of their own and repeat the last one, -1 V, hence three
    // voices an octave down.
    const double expected[] = { middleC, middleC / 2.0, middleC / 2.0, middleC / 2.0 };
    for (int n = 0; n < 4; ++n)
        EXPECT_NEAR (zeroCrossingFrequency (out.voltages (outputs[outMain], n), rate), expected[n], expected[n] * 1e-4)
            << n;
}

//==============================================================================
TEST (HarmonicBasinSpectrum, AmplitudesFollowTheFocusBumpOverTheTiltPowerLaw)
{
    struct Case
    {
        float partials, tilt, focus, width;
        float tiltCv, focusCv;
        double expectedTilt, expectedFocus;
    };
    // Tilt and focus CVs add 0.1 per volt: 0.2 + 5 * 0.1 = 0.7 and 0.2 - 1 * 0.1 = 0.1. The last
    // row would reach 2.5 and -1.5 and has to stop at 1 and 0.
    const Case cases[] = {
        { 12.0f, 0.45f, 0.35f, 0.55f, 0.0f, 0.0f, 0.45, 0.35 }, { 16.0f, 0.0f, 1.0f, 0.05f, 0.0f, 0.0f, 0.0, 1.0 },
        { 5.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0, 0.0 },       { 8.0f, 0.2f, 0.2f, 0.3f, 5.0f, -1.0f, 0.7, 0.1 },
        { 8.0f, 0.5f, 0.5f, 0.3f, 20.0f, -20.0f, 1.0, 0.0 },
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto osc = addBasin (rig, c.partials);
        rig.connect (source.id(), 0, osc, inTiltCv);
        rig.connect (source.id(), 1, osc, inFocusCv);
        source.set (0, c.tiltCv);
        source.set (1, c.focusCv);
        setParameters (rig, osc, { { pTilt, c.tilt }, { pFocus, c.focus }, { pWidth, c.width } });
        // Ten samples lie well inside the 240-sample crossfade, so the amplitudes match only if a
        // new basin starts at its set count without fading in.
        rig.renderSamples (10);

        const auto& display = displayOf (rig, osc);
        SCOPED_TRACE (::testing::Message() << "partials " << c.partials << " tilt " << c.tilt << " focus " << c.focus);
        const int n = (int) c.partials;
        expectAmplitudes (display, expectedAmplitudes (n, c.expectedTilt, c.expectedFocus, c.width, n), 2e-6);
        EXPECT_NEAR (std::accumulate (display.amplitudes.begin(), display.amplitudes.end(), 0.0), 1.0, 1e-5);
        EXPECT_EQ (display.partialCount, n);
        // At middle C even partial 16 sits near 4.2 kHz, far below the mute limit, so the active
        // count equals the requested one.
        EXPECT_EQ (display.activePartials, n);
        EXPECT_NEAR (display.tilt, c.expectedTilt, 1e-6);
        EXPECT_NEAR (display.focus, c.expectedFocus, 1e-6);
        EXPECT_EQ (display.valid, 1);
    }
}

TEST (HarmonicBasinSpectrum, PartialsAtOrAboveFortyFivePercentOfTheRateAreMuted)
{
    // 3 kHz at 48 kHz: partials below 21.6 kHz sound, and the normalisation uses those only.
    struct Case
    {
        float stretch;
        int expectedActive;
    };
    // Unstretched, partial 7 is at 21.0 kHz and partial 8 at 24.0 kHz. At stretch 0.2 partial 7
    // rises to 7.56 * 3 kHz = 22.7 kHz and drops out. At -0.2 partial 8 falls to about 21.76 kHz,
    // still just too high.
    const Case cases[] = { { 0.0f, 7 }, { 0.2f, 6 }, { -0.2f, 7 } }; // r_8 = 7.25 at -0.2
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto osc = addBasin (rig, 16.0f);
        rig.connect (source.id(), 0, osc, inPitch);
        source.set (0, (float) std::log2 (3000.0 / middleC));
        rig.setParameter (osc, pStretch, c.stretch);
        const int main = rig.watch (osc, outMain);
        auto out = rig.render (0.2);

        const auto& display = displayOf (rig, osc);
        SCOPED_TRACE (c.stretch);
        EXPECT_NEAR (display.f0, 3000.0, 0.1);
        EXPECT_EQ (display.partialCount, 16);
        EXPECT_EQ (display.activePartials, c.expectedActive);
        // The bump is shaped for 16 partials but summed over the active ones, which tells muting
        // before normalisation from muting after it.
        expectAmplitudes (display, expectedAmplitudes (16, 0.45, 0.35, 0.55, c.expectedActive), 2e-6);
        for (int i = 0; i < 16; ++i)
        {
            // The index i counts from zero, so it is partial i + 1 whose ratio is computed;
            // partial 1 is not stretched.
            const double r = (i * c.stretch / 15.0 + 1.0) * (i + 1);
            EXPECT_EQ (display.amplitudes[(size_t) i] > 0.0f, r * 3000.0 < 21600.0) << i + 1;
        }
        EXPECT_LE (peak (out.voltages (main)), 10.0f);
    }
}

TEST (HarmonicBasinSpectrum, PartialsCvAddsOneAndAHalfPartialsPerVoltRoundedAwayFromZero)
{
    struct Case
    {
        float partials, cvVolts;
        int expected;
    };
    // The first two rows land on 2.5, from 1 + 1.5 and 4 - 1.5, where rounding to even would give
    // 2 instead of 3. Then 12 + 15 is held to 16, 3 - 15 to 1, and 5.45 rounds down.
    const Case cases[] = { { 1.0f, 1.0f, 3 },    { 4.0f, -1.0f, 3 },  { 12.0f, 2.0f, 15 },
                           { 12.0f, 10.0f, 16 }, { 3.0f, -10.0f, 1 }, { 5.0f, 0.3f, 5 } };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto osc = addBasin (rig, c.partials);
        rig.connect (source.id(), 0, osc, inPartialsCv);
        source.set (0, c.cvVolts);
        rig.renderSamples (2);
        EXPECT_EQ (displayOf (rig, osc).partialCount, c.expected) << c.partials << " + " << c.cvVolts << " V";
        EXPECT_EQ (displayOf (rig, osc).activePartials, c.expected);
    }
}

TEST (HarmonicBasinSpectrum, ACountChangeCrossfadesOverFiveMillisecondsFromWhereItStands)
{
    Rig rig;
    auto osc = addBasin (rig, 12.0f);
    rig.renderSamples (10);
    const auto twelve = displayOf (rig, osc).amplitudes;
    const int ramp = rig.engine().rampSamples;
    // Five milliseconds at 48 kHz. The sample counts below are fractions of this ramp, so the test
    // stops here if it differs.
    ASSERT_EQ (ramp, 240);

    rig.setParameter (osc, pPartials, 13.0f);
    rig.renderSamples (1);
    EXPECT_EQ (displayOf (rig, osc).fading, 1);
    // The display reports the new target at once, while the amplitudes are still on their way to
    // it.
    EXPECT_EQ (displayOf (rig, osc).partialCount, 13);
    // With the sample rendered above this makes 120 of 240, exactly half the fade.
    rig.renderSamples (ramp / 2 - 1);
    const auto halfway = displayOf (rig, osc).amplitudes;

    // A second change during the fade starts a new one from the values reached.
    rig.setParameter (osc, pPartials, 14.0f);
    rig.renderSamples (ramp / 4);
    const auto quarterOfSecond = displayOf (rig, osc).amplitudes;
    rig.renderSamples (ramp - ramp / 4);
    const auto fourteen = displayOf (rig, osc).amplitudes;
    EXPECT_EQ (displayOf (rig, osc).fading, 0);

    // The fade to 13 is cut short, so its end point never appears in the display and has to come
    // from the formula.
    const auto thirteen = expectedAmplitudes (13, 0.45, 0.35, 0.55, 13);
    expectAmplitudes (displayOf (rig, osc), expectedAmplitudes (14, 0.45, 0.35, 0.55, 14), 2e-6);
    for (int i = 0; i < 16; ++i)
    {
        const double mid = twelve[(size_t) i] + (thirteen[(size_t) i] - twelve[(size_t) i]) * 0.5;
        EXPECT_NEAR (halfway[(size_t) i], mid, 2e-6) << i + 1;
        // The second fade starts from the halfway mix, not from the twelve or thirteen partial
        // spectrum; 60 of its 240 samples bring it a quarter of the way to fourteen.
        EXPECT_NEAR (quarterOfSecond[(size_t) i], mid + (fourteen[(size_t) i] - mid) * 0.25, 2e-6) << i + 1;
    }
}

TEST (HarmonicBasinSpectrum, TiltFocusAndWidthChangesTakeEffectWithoutAFade)
{
    Rig rig;
    TestSource source (rig);
    auto osc = addBasin (rig, 12.0f);
    rig.connect (source.id(), 0, osc, inTiltCv);
    rig.connect (source.id(), 1, osc, inFocusCv);
    // The cables are in place at 0 V beforehand, so the step below changes nothing but the
    // voltages.
    source.set (0, 0.0f);
    source.set (1, 0.0f);
    rig.renderSamples (10);

    source.set (0, 3.0f);
    source.set (1, 5.0f);
    rig.renderSamples (1);
    const auto& display = displayOf (rig, osc);
    EXPECT_EQ (display.fading, 0);
    // 3 V lifts tilt from 0.45 to 0.75 and 5 V lifts focus from 0.35 to 0.85. A fade would have
    // covered just 1/240 of the way after one sample.
    expectAmplitudes (display, expectedAmplitudes (12, 0.75, 0.85, 0.55, 12), 2e-6);
}

TEST (HarmonicBasinSpectrum, TheEnginePublishesTheRecordWithTheModuleId)
{
    Rig rig;
    TestSource source (rig);
    auto osc = addBasin (rig, 9.0f);
    rig.connect (source.id(), 0, osc, inSync);
    source.set (0, 5.0f, 3);
    rig.setParameter (osc, pLevel, 0.6f);
    // Inputs and parameters stay constant through this render, so the published copy and the
    // slot's own record can be compared for equality afterwards.
    rig.render (0.01);

    const auto reading = rig.engine().readHarmonicSnapshot (osc);
    ASSERT_TRUE (reading.ready);
    const auto& record = reading.snapshot;
    EXPECT_EQ (record, displayOf (rig, osc));
    EXPECT_EQ (record.valid, 1);
    EXPECT_EQ (record.channels, 3);
    EXPECT_EQ (record.partialCount, 9);
    EXPECT_EQ (record.activePartials, 9);
    EXPECT_EQ (record.syncHigh, 1);
    EXPECT_FLOAT_EQ (record.level, 0.6f);
    EXPECT_FLOAT_EQ (record.sampleRate, 48000.0f);
}
