// The analog oscillators rendered through the rig: pitch by zero crossings and readouts, exact
// first samples after sync edges, levels, the core and strand layouts, and channel counts.

#include "modules/AnalogOscillators.h"
#include "support/ModuleReadings.h"
#include "support/Rig.h"
#include "support/SignalAnalysis.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Renders one oscillator module at a time in a rig and compares its outputs with values worked out
// from formulas. A TestSource feeds voltages through cables, setParameters sets the knobs, and
// rig.watch returns the handle used to read an output from the Recording. Outputs are watched
// before the render that should capture them. Successive renders on one rig continue from the same
// module state, which the sync tests use to let phases run on before an edge. The enums give the
// port and parameter indexes of the three modules.
constexpr double middleC = 261.625565;
constexpr double rate = 48000.0;

double semitones (double st)
{
    // Returns a frequency ratio, not a frequency: 12 gives 2 and -12 gives 0.5.
    return std::pow (2.0, st / 12.0);
}

void setParameters (Rig& rig, std::uint32_t id, std::initializer_list<std::pair<int, float>> values)
{
    for (auto [index, value] : values)
        rig.setParameter (id, index, value);
}

// The channel is the voice number within the watched output.
double frequencyOf (const Recording& out, int watch, int channel = 0, std::size_t skip = 0)
{
    return zeroCrossingFrequency (out.voltages (watch, channel), rate, skip);
}

// Largest sample-by-sample difference between two recorded outputs.
float largestDifference (const std::vector<float>& a, const std::vector<float>& b, std::size_t from = 0)
{
    // The loop runs to the length of a, so b must be at least as long. Nothing to compare gives 0.
    float largest = 0.0f;
    for (std::size_t k = from; k < a.size(); ++k)
        largest = std::max (largest, std::fabs (a[k] - b[k]));
    return largest;
}

// phase-alloy ports and parameters
enum PhaseAlloyIn
{
    // Enumerator positions are the input indexes passed to rig.connect, so inserting or reordering
    // entries rewires the tests. Outputs are used by number: 0 main, 1 carrier, 2 modulator, 3
    // sub.
    paPitch,
    paSync,
    paFm,
    paIndexCv,
    paRatioCv,
    paFoldCv,
    paLevelCv
};
enum PhaseAlloyParam
{
    // These positions are parameter indexes for setParameter and are separate from the input
    // indexes above.
    paCoarse,
    paFine,
    paRatio,
    paIndex,
    paFold,
    paFeedback,
    paShape,
    paLevel
};

// A phase-alloy playing plain sines: no index, feedback, fold or modulator shape, full level.
std::uint32_t addPlainPhaseAlloy (Rig& rig)
{
    auto id = rig.add (ModuleType::phaseAlloy);
    // Coarse, fine and ratio keep their defaults. At full level a normalised output of 1 is 5 V,
    // which the expected values below rely on.
    setParameters (rig, id,
                   { { paIndex, 0.0f }, { paFold, 0.0f }, { paFeedback, 0.0f }, { paShape, 0.0f }, { paLevel, 1.0f } });
    return id;
}

// tetra-foundry ports and parameters
enum TetraIn
{
    // As above, order is the input index. The outputs are 0 scan, 1 sum and 2 to 5 for cores A to
    // D.
    tfPitch,
    tfSync,
    tfFm,
    tfSpanCv,
    tfShapeCv,
    tfFoldCv,
    tfRotateCv,
    tfLevelCv
};
enum TetraParam
{
    tfCoarse,
    tfFine,
    tfSpan,
    tfCurve,
    tfShape,
    tfFold,
    tfRotate,
    tfFmDepth,
    tfLevel
};

// Four sine cores at full level.
std::uint32_t addSineTetraFoundry (Rig& rig)
{
    auto id = rig.add (ModuleType::tetraFoundry);
    // Span, curve and rotate keep their defaults, so tests that depend on how the cores are spaced
    // or scanned must set them.
    setParameters (rig, id, { { tfShape, 0.0f }, { tfFold, 0.0f }, { tfLevel, 1.0f } });
    return id;
}

// swarm-helix ports and parameters
enum SwarmIn
{
    // Sync is the last input here, index 4, while the other two modules have it at index 1. The
    // outputs are 0 left, 1 right, 2 mono and 3 sub.
    shPitch,
    shFm,
    shDetuneCv,
    shSpreadCv,
    shSync
};
enum SwarmParam
{
    // Fine is in cents on this module, whereas the other two take it in semitones.
    shCoarse,
    shFine,
    shVoices,
    shDetune,
    shSpread,
    shColour,
    shWidth,
    shFmDepth,
    shLevel
};
} // namespace

//==============================================================================
TEST (AnalogOscillatorsPhaseAlloy, PitchFollowsOneVoltPerOctaveAndTenVoltsOfFmPerOctave)
{
    struct Case
    {
        const char* name;
        float pitchVolts, coarse, fine, fmVolts;
        double expectedHz;
    };
    // Coarse and fine add up in semitones: 7 + 1 is 8, a ratio of about 1.587 or 415 Hz. Minus
    // five volts of FM is half an octave down, so the frequency is divided by the square root of
    // 2, giving about 185 Hz.
    const Case cases[] = {
        { "middle C", 0.0f, 0.0f, 0.0f, 0.0f, middleC },
        { "one volt up", 1.0f, 0.0f, 0.0f, 0.0f, 2.0 * middleC },
        { "a fifth and a semitone fine", 0.0f, 7.0f, 1.0f, 0.0f, middleC * semitones (8.0) },
        { "ten volts of fm", 0.0f, 0.0f, 0.0f, 10.0f, 2.0 * middleC },
        { "minus five volts of fm", 0.0f, 0.0f, 0.0f, -5.0f, middleC / std::sqrt (2.0) },
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto osc = addPlainPhaseAlloy (rig);
        rig.connect (source.id(), 0, osc, paPitch);
        rig.connect (source.id(), 1, osc, paFm);
        source.set (0, c.pitchVolts);
        source.set (1, c.fmVolts);
        setParameters (rig, osc, { { paCoarse, c.coarse }, { paFine, c.fine } });
        const int carrier = rig.watch (osc, 1), sub = rig.watch (osc, 3);
        auto out = rig.render (1.0);

        SCOPED_TRACE (c.name);
        EXPECT_NEAR (frequencyOf (out, carrier), c.expectedHz, c.expectedHz * 1e-4);
        // The sub runs an octave below the carrier. Its tolerance is taken from the carrier's
        // frequency, so relative to the sub it is twice as wide.
        EXPECT_NEAR (frequencyOf (out, sub), c.expectedHz / 2.0, c.expectedHz * 1e-4);
        // The readout is held to a tighter tolerance than the frequencies measured from the
        // recording.
        EXPECT_NEAR (readoutOf (rig, osc), c.expectedHz, c.expectedHz * 1e-5);
    }
}

TEST (AnalogOscillatorsPhaseAlloy, FrequenciesStayBelowFortyFivePercentOfTheRate)
{
    Rig rig;
    TestSource source (rig);
    auto osc = rig.add (ModuleType::phaseAlloy);
    rig.connect (source.id(), 0, osc, paPitch);
    rig.connect (source.id(), 1, osc, paRatioCv);
    // Five volts and 48 semitones make nine octaves above middle C, about 134 kHz. The readout
    // must stop at 0.45 of the rate, 21,600 Hz.
    source.set (0, 5.0f);
    source.set (1, 20.0f); // the modulator ratio far past its limit
    // High index and feedback push the phase modulation hard while the pitch sits at its limit,
    // where a runaway value would show as a bad sample or a peak above 10 V.
    setParameters (rig, osc, { { paCoarse, 48.0f }, { paRatio, 16.0f }, { paIndex, 10.0f }, { paFeedback, 0.95f } });
    const int main = rig.watch (osc, 0);
    auto out = rig.render (0.1);

    EXPECT_FLOAT_EQ (readoutOf (rig, osc), (float) (0.45 * rate));
    EXPECT_LE (peak (out.voltages (main)), 10.0f);
    for (float v : out.voltages (main))
        ASSERT_FALSE (isBadSample (v));
}

TEST (AnalogOscillatorsPhaseAlloy, WithoutIndexFeedbackOrFoldMainAndCarrierAreOneSine)
{
    Rig rig;
    auto osc = addPlainPhaseAlloy (rig);
    rig.setParameter (osc, paLevel, 0.6f);
    const int main = rig.watch (osc, 0), carrier = rig.watch (osc, 1);
    auto out = rig.renderSamples (400);

    // The phase advances after the outputs, so the first sample is at phase 0.
    const double dt = middleC / rate;
    for (int k = 0; k < 400; ++k)
    {
        // Level 0.6 of 5 V gives an amplitude of 3 V. The 400 samples cover a little over two
        // cycles, so the wrap of the phase is checked too.
        const double expected = 3.0 * std::sin (2.0 * M_PI * std::fmod (k * dt, 1.0));
        ASSERT_NEAR (out.voltages (main)[k], expected, 2e-4) << k;
        // With no fold, main must equal the carrier bit for bit, while the sine itself is allowed
        // a small error.
        ASSERT_EQ (out.voltages (carrier)[k], out.voltages (main)[k]) << k;
    }
}

TEST (AnalogOscillatorsPhaseAlloy, ModShapeTurnsTheModulatorIntoATriangleFromMinusOne)
{
    struct Case
    {
        float shape, ratio;
        float firstVolts; // at modulator phase 0
    };
    // Shape blends a sine, which starts at 0, with a triangle, which starts at -1. Half of each
    // gives -0.5, or -2.5 V at full level.
    const Case cases[] = { { 1.0f, 2.0f, -5.0f }, { 0.0f, 2.0f, 0.0f }, { 0.5f, 1.0f, -2.5f } };
    for (auto& c : cases)
    {
        Rig rig;
        auto osc = addPlainPhaseAlloy (rig);
        setParameters (rig, osc, { { paShape, c.shape }, { paRatio, c.ratio } });
        const int modulator = rig.watch (osc, 2);
        auto out = rig.render (1.0);

        SCOPED_TRACE (c.shape);
        EXPECT_FLOAT_EQ (out.voltages (modulator)[0], c.firstVolts);
        // The peak is checked only for the pure shapes. The sine and the triangle peak a quarter
        // cycle apart, so their blend stays well under 5 V.
        if (c.shape == 0.0f || c.shape == 1.0f)
        {
            EXPECT_NEAR (peak (out.voltages (modulator)), 5.0f, 1e-3f);
        }
        EXPECT_NEAR (frequencyOf (out, modulator), middleC * c.ratio, middleC * 1e-3);
    }

    // A triangle's RMS is its peak over sqrt (3).
    Rig rig;
    auto osc = addPlainPhaseAlloy (rig);
    rig.setParameter (osc, paShape, 1.0f);
    const int modulator = rig.watch (osc, 2);
    auto out = rig.render (1.0);
    // This is about 2.89 V, against 3.54 V for a sine of the same peak, so RMS tells the two waves
    // apart where the peak cannot.
    EXPECT_NEAR (rms (out.voltages (modulator)), 5.0 / std::sqrt (3.0), 0.01);
}

TEST (AnalogOscillatorsPhaseAlloy, FeedbackReadsThePreviousFoldedOutput)
{
    Rig rig;
    auto osc = addPlainPhaseAlloy (rig);
    rig.setParameter (osc, paFeedback, 0.5f);
    const int carrier = rig.watch (osc, 1);
    auto out = rig.renderSamples (3);

    const double a = 2.0 * M_PI * middleC / rate;
    const double second = std::sin (a); // the first output was sin (0) = 0
    EXPECT_NEAR (out.voltages (carrier)[0], 0.0, 1e-6);
    EXPECT_NEAR (out.voltages (carrier)[1], 5.0 * second, 1e-4);
    // Feedback adds pi times the amount times the previous normalised output to the phase. For the
    // third sample that is 0.0685 + 0.0538 radians, or about 0.61 V; without feedback it would be
    // 0.34 V. The second sample shows no feedback because the output before it was zero.
    EXPECT_NEAR (out.voltages (carrier)[2], 5.0 * std::sin (2.0 * a + M_PI * 0.5 * second), 1e-4);
}

TEST (AnalogOscillatorsPhaseAlloy, FoldCrossfadesIntoTheSineFolder)
{
    struct Case
    {
        float fold, foldCvVolts;
    };
    // Ten volts of CV span the whole fold range and add to the knob, so the rows come to 1, 0.4,
    // 0.5 and 1.5, the last clamped to 1.
    const Case cases[] = { { 1.0f, 0.0f }, { 0.4f, 0.0f }, { 0.0f, 5.0f }, { 0.5f, 10.0f } };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto osc = addPlainPhaseAlloy (rig);
        rig.connect (source.id(), 0, osc, paFoldCv);
        source.set (0, c.foldCvVolts);
        rig.setParameter (osc, paFold, c.fold);
        const int main = rig.watch (osc, 0), carrier = rig.watch (osc, 1);
        auto out = rig.renderSamples (200);

        const float amount = std::clamp (c.fold + c.foldCvVolts * 0.1f, 0.0f, 1.0f);
        SCOPED_TRACE (amount);
        for (int k = 0; k < 200; ++k)
        {
            // The carrier output is taken before the fold, and at full level dividing by 5 V
            // recovers the folder's input.
            const float car = out.voltages (carrier)[k] / 5.0f;
            // The amount sets both the folder's drive and its share of the mix. At 1 the result is
            // sin (3 pi car); at 0.4 it is 60% carrier and 40% sin (1.5 pi car).
            const float expected = car + (std::sin ((2.5f * amount + 0.5f) * (float) M_PI * car) - car) * amount;
            ASSERT_NEAR (out.voltages (main)[k], 5.0f * expected, 2e-4f) << k;
        }
    }
}

TEST (AnalogOscillatorsPhaseAlloy, LevelCvScalesOnlyWhenACableIsConnected)
{
    struct Case
    {
        const char* name;
        bool connected;
        float volts;
        float expectedPeak;
    };
    // Without a cable the knob alone gives 0.8 of 5 V, or 4 V. A connected cable multiplies that
    // by volts / 10, clamped to 0 to 1: 5 V halves it, 15 V changes nothing, and 0 V or less
    // silences it. An open input is therefore not the same as 0 V.
    const Case cases[] = {
        { "no cable", false, 0.0f, 4.0f },      { "cable at 0 V", true, 0.0f, 0.0f },
        { "cable at 5 V", true, 5.0f, 2.0f },   { "cable at 15 V", true, 15.0f, 4.0f },
        { "cable at -3 V", true, -3.0f, 0.0f },
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto osc = addPlainPhaseAlloy (rig);
        rig.setParameter (osc, paLevel, 0.8f);
        if (c.connected)
            rig.connect (source.id(), 0, osc, paLevelCv);
        source.set (0, c.volts);
        const int outputs[] = { rig.watch (osc, 0), rig.watch (osc, 1), rig.watch (osc, 2), rig.watch (osc, 3) };
        auto out = rig.render (0.1);

        SCOPED_TRACE (c.name);
        for (int w : outputs)
            EXPECT_NEAR (peak (out.voltages (w)), c.expectedPeak, 0.002f);
    }
}

TEST (AnalogOscillatorsPhaseAlloy, SyncEdgeRestartsEveryPhaseOfThatVoiceOnly)
{
    Rig rig;
    TestSource source (rig);
    auto osc = addPlainPhaseAlloy (rig);
    rig.connect (source.id(), 0, osc, paSync);
    // Two channels on the sync cable make two voices, both starting low so that the later 5 V is a
    // rising edge.
    source.set (0, { 0.0f, 0.0f });
    const int carrier = rig.watch (osc, 1), modulator = rig.watch (osc, 2), sub = rig.watch (osc, 3);
    // After 777 samples the carrier is about 0.235 into its fifth cycle, near its crest, so a
    // restart to zero stands out from a voice that carries on.
    rig.renderSamples (777);

    source.set (0, { 5.0f, 0.0f });
    auto out = rig.renderSamples (2);
    const double a = 2.0 * M_PI * middleC / rate;
    // The restart takes effect on the sample that carries the edge, and the output is read before
    // the phase advances, so this sample is at phase 0.
    EXPECT_NEAR (out.voltages (carrier, 0)[0], 0.0, 1e-6);
    EXPECT_NEAR (out.voltages (modulator, 0)[0], 0.0, 1e-6);
    EXPECT_NEAR (out.voltages (sub, 0)[0], 0.0, 1e-6);
    EXPECT_NEAR (out.voltages (carrier, 0)[1], 5.0 * std::sin (a), 1e-4);
    EXPECT_NEAR (out.voltages (sub, 0)[1], 5.0 * std::sin (a / 2.0), 1e-4);
    // Voice 1 saw no edge and carries on.
    EXPECT_GT (std::fabs (out.voltages (carrier, 1)[0]), 0.01f);
}

TEST (AnalogOscillatorsPhaseAlloy, RunsTheWidestInputsVoices)
{
    Rig rig;
    TestSource source (rig);
    auto osc = addPlainPhaseAlloy (rig);
    rig.connect (source.id(), 0, osc, paPitch);
    rig.connect (source.id(), 1, osc, paLevelCv);
    source.set (0, 0.0f);
    // Ten volts leave the level unchanged. The pitch cable has one channel, yet the frequency
    // check below expects middle C from all five voices, so its value must reach each of them.
    source.set (1, { 10.0f, 10.0f, 10.0f, 10.0f, 10.0f }); // five voices from the level CV
    const int outputs[] = { rig.watch (osc, 0), rig.watch (osc, 1), rig.watch (osc, 2), rig.watch (osc, 3) };
    auto out = rig.render (0.5);

    for (int w : outputs)
        EXPECT_EQ (out.channelCounts (w).back(), 5);
    for (int n = 0; n < 5; ++n)
        EXPECT_NEAR (frequencyOf (out, outputs[1], n), middleC, middleC * 1e-4) << n;
}

//==============================================================================
TEST (AnalogOscillatorsTetraFoundry, CoresSpreadOverTheSpanWithTheCurve)
{
    struct Case
    {
        const char* name;
        float span, curve, spanCvVolts;
        double offsets[4]; // semitones of A, B, C, D from the base
    };
    const double third = 1.0 / 3.0;
    // The cores sit at -1, -1/3, 1/3 and 1 of half the span. Curve 1 squares the inner third, so
    // span 24 puts core C at 12 / 9 = 1.33 semitones; curve -1 takes its square root, giving 6.93.
    // The outer cores do not move. The CV rows take the total span to 48 and to 0.
    const Case cases[] = {
        { "span 12, curve 0", 12.0f, 0.0f, 0.0f, { -6.0, -2.0, 2.0, 6.0 } },
        { "span 24, curve 1", 24.0f, 1.0f, 0.0f, { -12.0, -12.0 * third * third, 12.0 * third * third, 12.0 } },
        { "span 24, curve -1",
          24.0f,
          -1.0f,
          0.0f,
          { -12.0, -12.0 * std::sqrt (third), 12.0 * std::sqrt (third), 12.0 } },
        { "span CV past the knob", 36.0f, 0.0f, 10.0f, { -24.0, -8.0, 8.0, 24.0 } },
        { "span CV below zero", 12.0f, 0.0f, -10.0f, { 0.0, 0.0, 0.0, 0.0 } },
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto osc = addSineTetraFoundry (rig);
        rig.connect (source.id(), 0, osc, tfSpanCv);
        source.set (0, c.spanCvVolts);
        setParameters (rig, osc, { { tfSpan, c.span }, { tfCurve, c.curve } });
        const int cores[] = { rig.watch (osc, 2), rig.watch (osc, 3), rig.watch (osc, 4), rig.watch (osc, 5) };
        auto out = rig.render (1.0);

        SCOPED_TRACE (c.name);
        // The readout gives the base pitch around which the cores spread, so span and curve must
        // not change it.
        EXPECT_NEAR (readoutOf (rig, osc), middleC, middleC * 1e-5);
        for (int k = 0; k < 4; ++k)
        {
            const double expected = middleC * semitones (c.offsets[k]);
            EXPECT_NEAR (frequencyOf (out, cores[k]), expected, expected * 2e-4) << "core " << k;
            EXPECT_NEAR (peak (out.voltages (cores[k])), 5.0f, 0.01f) << "core " << k;
        }
    }
}

TEST (AnalogOscillatorsTetraFoundry, PitchCoarseFineAndFmDepthMoveTheBase)
{
    struct Case
    {
        float pitchVolts, coarse, fine, fmVolts, fmDepth;
        double expectedHz;
    };
    // Five volts at FM depth 1 is a full octave here, twice as sensitive as phase-alloy, and depth
    // 0 ignores the cable. The last row asks for more than nine octaves and must stop at 21,600
    // Hz.
    const Case cases[] = {
        { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0 * middleC },
        { 0.0f, -12.0f, 0.5f, 0.0f, 0.0f, middleC * semitones (-11.5) },
        { 0.0f, 0.0f, 0.0f, 5.0f, 1.0f, 2.0 * middleC },
        { 0.0f, 0.0f, 0.0f, 5.0f, 0.0f, middleC },
        { 5.0f, 48.0f, 1.0f, 0.0f, 0.0f, 0.45 * rate },
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto osc = addSineTetraFoundry (rig);
        rig.connect (source.id(), 0, osc, tfPitch);
        rig.connect (source.id(), 1, osc, tfFm);
        source.set (0, c.pitchVolts);
        source.set (1, c.fmVolts);
        setParameters (rig, osc, { { tfCoarse, c.coarse }, { tfFine, c.fine }, { tfFmDepth, c.fmDepth } });
        // Only the readout is checked, so two samples are enough.
        rig.renderSamples (2);
        EXPECT_NEAR (readoutOf (rig, osc), c.expectedHz, c.expectedHz * 1e-5) << c.pitchVolts << " V, fm " << c.fmVolts;
    }
}

TEST (AnalogOscillatorsTetraFoundry, AfterSyncWithNoSpanScanSumAndCoresAreOneWave)
{
    Rig rig;
    TestSource source (rig);
    auto osc = rig.add (ModuleType::tetraFoundry); // default shape and fold
    rig.connect (source.id(), 0, osc, tfSync);
    // A wide span first makes the cores run at different speeds, so they are out of phase when the
    // sync arrives.
    rig.setParameter (osc, tfSpan, 12.0f);
    std::vector<int> outputs;
    for (int o = 0; o < 6; ++o)
        outputs.push_back (rig.watch (osc, o));
    rig.renderSamples (500); // the cores drift apart at their own frequencies

    // Both steps are needed: span 0 gives the cores one frequency but leaves their phases apart,
    // and the sync edge brings the phases together.
    rig.setParameter (osc, tfSpan, 0.0f);
    source.set (0, 10.0f);
    auto out = rig.renderSamples (2000);
    for (int o = 0; o < 6; ++o)
        EXPECT_EQ (largestDifference (out.voltages (outputs[0]), out.voltages (outputs[(size_t) o])), 0.0f) << o;
    // Six silent outputs would also match, so the wave must be present.
    EXPECT_GT (peak (out.voltages (outputs[0])), 1.0f);
}

TEST (AnalogOscillatorsTetraFoundry, RotateScansFromCoreToCoreAndSumIsTheirMean)
{
    struct Case
    {
        float rotate, rotateCvVolts;
        int from, to;
        float between;
    };
    // The rotation times 4 is a position on the ring of cores: 0.6 gives 2.4, so the scan is core
    // 2 moved 0.4 of the way to core 3. At 0.875 it is halfway from the last core back to the
    // first. CV adds a tenth per volt and wraps: 0.5 - 0.75 = -0.25 becomes 0.75, which is core 3.
    const Case cases[] = {
        { 0.0f, 0.0f, 0, 1, 0.0f },   { 0.25f, 0.0f, 1, 2, 0.0f }, { 0.6f, 0.0f, 2, 3, 0.4f },
        { 0.875f, 0.0f, 3, 0, 0.5f }, { 0.0f, 2.5f, 1, 2, 0.0f },  { 0.5f, -7.5f, 3, 0, 0.0f },
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto osc = rig.add (ModuleType::tetraFoundry);
        rig.connect (source.id(), 0, osc, tfRotateCv);
        source.set (0, c.rotateCvVolts);
        setParameters (rig, osc, { { tfRotate, c.rotate }, { tfSpan, 19.0f }, { tfLevel, 1.0f } });
        const int scan = rig.watch (osc, 0), sum = rig.watch (osc, 1);
        const int cores[] = { rig.watch (osc, 2), rig.watch (osc, 3), rig.watch (osc, 4), rig.watch (osc, 5) };
        auto out = rig.renderSamples (1000);

        SCOPED_TRACE (c.rotate + c.rotateCvVolts * 0.1f);
        for (std::size_t k = 0; k < 1000; ++k)
        {
            const float a = out.voltages (cores[c.from])[k], b = out.voltages (cores[c.to])[k];
            // Scan is a linear crossfade of two neighbouring cores. The span of 19 keeps the cores
            // on different waves, so a wrong pair or weight shows up.
            ASSERT_NEAR (out.voltages (scan)[k], a + (b - a) * c.between, 1e-4f) << k;
            float mean = 0.0f;
            for (int w : cores)
                mean += out.voltages (w)[k] * 0.25f;
            ASSERT_NEAR (out.voltages (sum)[k], mean, 1e-4f) << k;
        }
    }
}

TEST (AnalogOscillatorsTetraFoundry, ShapeMovesEachCoreFromSineToSawAndLevelCvGates)
{
    Rig rig;
    TestSource source (rig);
    auto osc = addSineTetraFoundry (rig);
    rig.connect (source.id(), 0, osc, tfShapeCv);
    source.set (0, 10.0f); // a full saw from the CV alone
    std::vector<int> outputs;
    for (int o = 0; o < 6; ++o)
        outputs.push_back (rig.watch (osc, o));
    const int coreA = outputs[2];
    auto saw = rig.render (1.0);
    // A saw with a 5 V peak has an RMS of about 2.89 V and a sine about 3.54 V, so these two
    // checks show which wave the shape CV selects.
    EXPECT_NEAR (rms (saw.voltages (coreA)), 5.0 / std::sqrt (3.0), 0.05);

    source.set (0, 0.0f);
    auto sine = rig.render (1.0);
    EXPECT_NEAR (rms (sine.voltages (coreA)), 5.0 / std::sqrt (2.0), 0.01);

    // The level cable is added only now, because a connected cable at 0 V would have silenced the
    // two measurements above.
    rig.connect (source.id(), 1, osc, tfLevelCv);
    source.set (1, 0.0f);
    auto silent = rig.render (0.1);
    for (int w : outputs)
        EXPECT_EQ (peak (silent.voltages (w)), 0.0f);
}

TEST (AnalogOscillatorsTetraFoundry, RunsTheWidestInputsVoicesEachAtItsPitch)
{
    Rig rig;
    TestSource source (rig);
    auto osc = addSineTetraFoundry (rig);
    rig.connect (source.id(), 0, osc, tfPitch);
    source.set (0, { 0.0f, 1.0f, -1.0f });
    // With no span, core D runs at the voice's own pitch and the scan does not mix different
    // frequencies.
    rig.setParameter (osc, tfSpan, 0.0f);
    const int scan = rig.watch (osc, 0), coreD = rig.watch (osc, 5);
    auto out = rig.render (0.5);

    EXPECT_EQ (out.channelCounts (scan).back(), 3);
    EXPECT_EQ (out.channelCounts (coreD).back(), 3);
    const double volts[] = { 0.0, 1.0, -1.0 };
    // The tolerance is a fixed amount based on middle C, so it is relatively widest for the voice
    // an octave down.
    for (int n = 0; n < 3; ++n)
        EXPECT_NEAR (frequencyOf (out, scan, n), middleC * std::pow (2.0, volts[n]), middleC * 4e-4) << n;
}

//==============================================================================
TEST (AnalogOscillatorsSwarmHelix, PitchTakesCoarseFineCentsAndScaledFm)
{
    struct Case
    {
        float pitchVolts, coarse, fineCents, fmVolts, fmDepth;
        double expectedHz;
    };
    // In the second row one volt up cancels coarse -12 and leaves 50 cents, half a semitone. FM is
    // one volt per octave at depth 1, and a negative depth inverts it, so 2 V at -0.5 is an octave
    // down. The last two rows reach the limits: 0.4 of the rate, 19,200 Hz, which is lower than
    // the 0.45 of the other modules, and a floor of 1 Hz.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, middleC },       { 1.0f, -12.0f, 50.0f, 0.0f, 0.0f, middleC * semitones (0.5) },
        { 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 2.0 * middleC }, { 0.0f, 0.0f, 0.0f, 2.0f, -0.5f, middleC / 2.0 },
        { 5.0f, 36.0f, 100.0f, 0.0f, 0.0f, 0.4 * rate }, { -20.0f, -36.0f, 0.0f, 0.0f, 0.0f, 1.0 },
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto osc = rig.add (ModuleType::swarmHelix);
        rig.connect (source.id(), 0, osc, shPitch);
        rig.connect (source.id(), 1, osc, shFm);
        source.set (0, c.pitchVolts);
        source.set (1, c.fmVolts);
        // A single strand makes the mono output one wave with one pitch to measure.
        setParameters (
            rig, osc,
            { { shCoarse, c.coarse }, { shFine, c.fineCents }, { shFmDepth, c.fmDepth }, { shVoices, 1.0f } });
        const int mono = rig.watch (osc, 2);
        auto out = rig.render (1.0);

        SCOPED_TRACE (c.expectedHz);
        EXPECT_NEAR (readoutOf (rig, osc), c.expectedHz, c.expectedHz * 1e-5);
        // The two limit cases fall outside the range searched by the pitch estimator, so only the
        // readout checks their frequency.
        if (c.expectedHz > 20.0 && c.expectedHz < 5000.0)
        {
            EXPECT_NEAR (fundamentalFrequency (out.voltages (mono), rate, 20.0, 5000.0), c.expectedHz,
                         c.expectedHz * 1e-3);
        }
        EXPECT_LE (peak (out.voltages (mono)), 10.0f);
    }
}

TEST (AnalogOscillatorsSwarmHelix, OneStrandOrNoSpreadPutsMonoOnBothSides)
{
    struct Case
    {
        const char* name;
        float voices, spread, spreadCvVolts;
    };
    // A strand count of 1.4 rounds to one, so its spread has nothing to separate. In the last row
    // the CV outweighs the knob and the spread must stop at zero instead of going negative.
    const Case cases[] = {
        { "one strand, full spread", 1.0f, 1.0f, 0.0f },
        { "one strand from 1.4", 1.4f, 0.7f, 3.0f },
        { "five strands, no spread", 5.0f, 0.0f, 0.0f },
        { "seven strands, spread CV to zero", 7.0f, 0.5f, -10.0f },
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto osc = rig.add (ModuleType::swarmHelix);
        rig.connect (source.id(), 0, osc, shSpreadCv);
        source.set (0, c.spreadCvVolts);
        setParameters (rig, osc, { { shVoices, c.voices }, { shSpread, c.spread } });
        const int left = rig.watch (osc, 0), right = rig.watch (osc, 1), mono = rig.watch (osc, 2);
        auto out = rig.render (0.2);

        SCOPED_TRACE (c.name);
        EXPECT_LT (largestDifference (out.voltages (left), out.voltages (mono)), 1e-5f);
        EXPECT_LT (largestDifference (out.voltages (right), out.voltages (mono)), 1e-5f);
        // Makes sure the matching sides are not simply silent.
        EXPECT_GT (rms (out.voltages (mono)), 0.2);
    }
}

TEST (AnalogOscillatorsSwarmHelix, SpreadPansTheOuterStrandsApart)
{
    Rig rig;
    auto osc = rig.add (ModuleType::swarmHelix);
    // Three strands are the smallest odd number with a centre strand and one on each side, and
    // full spread puts the outer two as far apart as the knob allows.
    setParameters (rig, osc, { { shVoices, 3.0f }, { shSpread, 1.0f }, { shDetune, 50.0f } });
    const int left = rig.watch (osc, 0), right = rig.watch (osc, 1), mono = rig.watch (osc, 2);
    auto out = rig.render (0.5);

    // The strands detune apart, so the sides differ from each other and from mono.
    EXPECT_GT (largestDifference (out.voltages (left), out.voltages (right)), 1.0f);
    // Mono carries the strands without the panning, so a side that favours one outer strand must
    // depart from it.
    EXPECT_GT (largestDifference (out.voltages (left), out.voltages (mono)), 0.5f);
    EXPECT_LE (std::max (peak (out.voltages (left)), peak (out.voltages (right))), 10.0f);
}

TEST (AnalogOscillatorsSwarmHelix, StrandCountRoundsHalvesUp)
{
    // Each call builds a new rig, so two recordings start from the same state and equal strand
    // counts must give identical samples.
    auto monoWith = [] (float voices)
    {
        Rig rig;
        auto osc = rig.add (ModuleType::swarmHelix);
        rig.setParameter (osc, shVoices, voices);
        const int mono = rig.watch (osc, 2);
        return rig.renderSamples (2000).voltages (mono);
    };
    EXPECT_EQ (largestDifference (monoWith (1.0f), monoWith (1.49f)), 0.0f);
    // The boundary lies between 1.49, which is still one strand, and 1.5, which is already two. A
    // visible difference here shows that the count really changed.
    EXPECT_GT (largestDifference (monoWith (1.0f), monoWith (1.5f)), 0.1f);
    EXPECT_EQ (largestDifference (monoWith (1.5f), monoWith (2.0f)), 0.0f);
    EXPECT_EQ (largestDifference (monoWith (6.5f), monoWith (7.0f)), 0.0f);
}

TEST (AnalogOscillatorsSwarmHelix, ColourMovesFromSawToPulseOfTheSetWidth)
{
    struct Case
    {
        float colour, width;
        double expectedMean; // of the wave over whole cycles, in volts at level 1
    };
    // A pulse that is high for a fraction w of its cycle has a mean of 5 (2w - 1) volts: 0.25
    // gives -2.5 and 0.92 gives 4.2. A saw averages zero, whatever the width.
    const Case cases[] = { { 0.0f, 0.5f, 0.0 }, { 1.0f, 0.25f, -2.5 }, { 1.0f, 0.75f, 2.5 }, { 1.0f, 0.92f, 4.2 } };
    for (auto& c : cases)
    {
        Rig rig;
        auto osc = rig.add (ModuleType::swarmHelix);
        setParameters (rig, osc,
                       { { shVoices, 1.0f }, { shColour, c.colour }, { shWidth, c.width }, { shLevel, 1.0f } });
        const int mono = rig.watch (osc, 2);
        auto out = rig.render (1.0);

        const auto v = out.voltages (mono);
        double sum = 0.0;
        for (float x : v)
            sum += x;
        // One second holds about 261.6 cycles, so the unfinished last cycle shifts the mean by far
        // less than the tolerance.
        EXPECT_NEAR (sum / (double) v.size(), c.expectedMean, 0.05) << c.colour << ", " << c.width;
        EXPECT_NEAR (peak (v), 5.0f, 0.3f);
    }
}

TEST (AnalogOscillatorsSwarmHelix, SyncRestartsTheBasePhaseAndSubSitsAnOctaveDown)
{
    Rig rig;
    TestSource source (rig);
    auto osc = rig.add (ModuleType::swarmHelix);
    rig.connect (source.id(), 0, osc, shSync);
    source.set (0, { 0.0f, 0.0f });
    setParameters (rig, osc, { { shVoices, 1.0f }, { shColour, 0.0f }, { shLevel, 1.0f } });
    const int mono = rig.watch (osc, 2), sub = rig.watch (osc, 3);
    // This render measures the sub and also moves the phases on, so the restart below begins from
    // a running oscillator.
    auto before = rig.render (1.0);
    EXPECT_NEAR (frequencyOf (before, sub), middleC / 2.0, middleC * 1e-4);
    EXPECT_NEAR (peak (before.voltages (sub)), 5.0f, 1e-3f);

    // Only voice 1 gets a rising edge; voice 0 stays low as the reference.
    source.set (0, { 0.0f, 8.0f });
    auto out = rig.renderSamples (2);
    // The base phase restarts before it advances: the saw reads one increment in.
    const float dt = (float) (261.62558f * (1.0f / 48000.0f));
    // The saw is 2p - 1 with p one increment, about 0.00545, so the first sample is near -4.95 V.
    // In phase-alloy the first sample after an edge is at phase 0 instead, so the two expectations
    // cannot be swapped.
    EXPECT_NEAR (out.voltages (mono, 1)[0], 5.0f * (2.0f * dt - 1.0f), 1e-3f);
    // The sub advances at half the base rate, so it stands at half an increment, about 0.086 V.
    EXPECT_NEAR (out.voltages (sub, 1)[0], 5.0f * std::sin (2.0f * (float) M_PI * 0.5f * dt), 1e-3f);
    EXPECT_NEAR (out.voltages (mono, 1)[1], 5.0f * (4.0f * dt - 1.0f), 1e-3f);
    // Voice 0 saw no edge.
    EXPECT_GT (std::fabs (out.voltages (mono, 0)[0] - out.voltages (mono, 1)[0]), 0.01f);
}

TEST (AnalogOscillatorsSwarmHelix, DetuneWidensTheStrandsAndStaysBounded)
{
    struct Case
    {
        float detune, detuneCvVolts;
    };
    // At full detune (100 cents from the CV) the outer strands beat against the centre.
    const Case cases[] = { { 0.0f, 0.0f }, { 50.0f, 10.0f } };
    // Index 0 holds the level with no detune and index 1 the level with full detune; they are
    // compared after the loop, where the detuned sum must be at least 20% lower.
    double monoRms[2];
    for (int i = 0; i < 2; ++i)
    {
        Rig rig;
        TestSource source (rig);
        auto osc = rig.add (ModuleType::swarmHelix);
        rig.connect (source.id(), 0, osc, shDetuneCv);
        source.set (0, cases[i].detuneCvVolts);
        // Seven strands and a plain saw are used in both runs, so detune is the only thing that
        // differs.
        setParameters (rig, osc, { { shDetune, cases[i].detune }, { shVoices, 7.0f }, { shColour, 0.0f } });
        const int mono = rig.watch (osc, 2);
        auto out = rig.render (1.0);
        monoRms[i] = rms (out.voltages (mono));
        EXPECT_LE (peak (out.voltages (mono)), 10.0f);
    }
    // Strands out of step partly cancel.
    EXPECT_LT (monoRms[1], monoRms[0] * 0.8);
}

TEST (AnalogOscillatorsSwarmHelix, HighestPitchKeepsEveryOutputFiniteAndBounded)
{
    // A rate other than 48 kHz shows that the limit follows the rig: 0.4 of 44,100 is 17,640 Hz.
    Rig rig (44100.0);
    TestSource source (rig);
    auto osc = rig.add (ModuleType::swarmHelix);
    rig.connect (source.id(), 0, osc, shPitch);
    rig.connect (source.id(), 1, osc, shDetuneCv);
    // Together with coarse 36 this asks for 23 octaves above middle C, and the detune CV is twice
    // the 10 V used for full detune, so both must be limited before they reach the strands.
    source.set (0, 20.0f);
    source.set (1, 20.0f);
    setParameters (rig, osc, { { shCoarse, 36.0f }, { shVoices, 7.0f }, { shColour, 0.5f } });
    std::vector<int> outputs;
    for (int o = 0; o < 4; ++o)
        outputs.push_back (rig.watch (osc, o));
    auto out = rig.render (0.2);

    EXPECT_FLOAT_EQ (readoutOf (rig, osc), (float) (0.4 * 44100.0));
    for (int w : outputs)
    {
        EXPECT_LE (peak (out.voltages (w)), 10.0f);
        for (float v : out.voltages (w))
            ASSERT_FALSE (isBadSample (v));
    }
}

TEST (AnalogOscillatorsSwarmHelix, RunsTheWidestInputsVoices)
{
    Rig rig;
    TestSource source (rig);
    auto osc = rig.add (ModuleType::swarmHelix);
    rig.connect (source.id(), 0, osc, shSpreadCv);
    // Six channels at 0 V on the spread CV alone must set the voice count; the pitch input has no
    // cable.
    source.set (0, 0.0f, 6);
    std::vector<int> outputs;
    for (int o = 0; o < 4; ++o)
        outputs.push_back (rig.watch (osc, o));
    // Only the channel counts are read, so a few samples are enough.
    auto out = rig.renderSamples (10);
    for (int w : outputs)
        EXPECT_EQ (out.channelCounts (w).back(), 6);
}
