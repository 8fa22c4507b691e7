// phase-canopy through the rig: the all-pass chain's unity gain and its notch, the stage
// crossfade, reset, the normalled right input, the rate CV and the swept frequencies.

#include "modules/PhaseCanopy.h"
#include "modules/dsp/PhaserSweep.h"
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
// The order is the module's parameter index, since Canopy::set casts the enumerator to int. The
// bare array in the crossfade test follows the same order, with stages at 7, so the two must
// change together.
enum Parameter
{
    rate,
    depth,
    centre,
    span,
    feedback,
    mix,
    stereo,
    stages,
    level
};

// A phase-canopy with only its left input cabled. The right input, the rate CV and reset stay
// unconnected until a test cables them itself, which the tests of the unconnected right side
// depend on.
struct Canopy
{
    explicit Canopy (double sampleRate = 48000.0) : rig (sampleRate), source (rig)
    {
        id = rig.add (ModuleType::phaseCanopy);
        rig.connect (source.id(), 0, id, 0);
        left = rig.watch (id, 0);
        right = rig.watch (id, 1);
        wet = rig.watch (id, 2);
        rig.apply();
    }

    void set (Parameter p, float value) { rig.setParameter (id, (int) p, value); }
    // Reads the state the engine last published for this module, so a test has to render before
    // the record reflects a changed parameter or input.
    PhaseCanopySnapshot record() { return rig.engine().readPhaseCanopySnapshot (id).snapshot; }

    // Drives the left input with a sine, one source update per sample.
    Recording renderSine (double hz, float volts, std::int64_t samples)
    {
        // Collects the one-sample recordings into a single one, so callers can analyse it like the
        // result of an ordinary render.
        Recording all;
        for (std::int64_t s = 0; s < samples; ++s)
        {
            // Time comes from the rig's running sample count and not from the loop index, so a
            // second call continues the time base instead of starting again at 0.
            const double t = (double) rig.samplesRendered() / rig.sampleRate();
            source.set (0, volts * (float) std::sin (2.0 * std::numbers::pi * hz * t));
            auto one = rig.renderSamples (1);
            all.left.push_back (one.left[0]);
            all.right.push_back (one.right[0]);
            // The number of watched ports is known only once a recording exists. After the first
            // pass this resize changes nothing.
            all.ports.resize (one.ports.size());
            for (std::size_t w = 0; w < one.ports.size(); ++w)
                all.ports[w].push_back (one.ports[w][0]);
        }
        return all;
    }

    // Must be declared before the source, which is constructed from it.
    Rig rig;
    TestSource source;
    std::uint32_t id = 0;
    int left = 0, right = 0, wet = 0;
};
} // namespace

//==============================================================================
TEST (PhaseCanopyChain, EveryStageCountPassesAConstantInputAtTheLevel)
{
    // A moving sweep bends a constant a little in a chain of several stages, so those hold it.
    struct Case
    {
        float stageCount, depth;
    };
    // The binding is called sweepDepth because a local named `depth` would hide the enumerator
    // that the set call below needs.
    for (const auto& [stageCount, sweepDepth] : { Case{ 1.0f, 0.72f }, Case{ 3.0f, 0.0f }, Case{ 6.0f, 0.0f } })
    {
        Canopy canopy;
        canopy.set (stages, stageCount);
        canopy.set (depth, sweepDepth);
        canopy.set (mix, 1.0f);
        canopy.set (feedback, 0.0f);
        canopy.source.set (0, 2.0f);
        // Half a second lets the chain settle; only the last sample is compared.
        const auto out = canopy.rig.render (0.5);

        SCOPED_TRACE (::testing::Message() << stageCount << " stages");
        // An all-pass has unity gain for a constant, so only the default level of 0.85 remains: 2
        // V becomes 1.7 V whatever the number of stages.
        EXPECT_NEAR (out.voltages (canopy.left).back(), 2.0f * 0.85f, 1e-4f);
        EXPECT_NEAR (out.voltages (canopy.right).back(), 2.0f * 0.85f, 1e-4f);
        EXPECT_NEAR (out.voltages (canopy.wet).back(), 2.0f * 0.85f, 1e-4f);
        EXPECT_EQ (canopy.record().stageCount, (int) stageCount);
    }
}

TEST (PhaseCanopyChain, TwoStagesHalfMixedNotchAtTheCentreAndPassLowFrequencies)
{
    // Two first-order all-passes turn the centre frequency by 180 degrees: dry and wet cancel.
    struct Case
    {
        double hz;
        double expectedGain; // of the output against the input, before the level
    };
    // At half mix the gain is the cosine of half the phase turn. At 30 Hz two stages turn by only
    // about 7 degrees, which gives about 0.998; at 20 kHz they have turned almost a full 360
    // degrees, so dry and wet add again.
    const Case cases[] = { { 1000.0, 0.0 }, { 30.0, 1.0 }, { 20000.0, 1.0 } };
    for (const auto& c : cases)
    {
        Canopy canopy;
        canopy.set (stages, 2.0f);
        canopy.set (mix, 0.5f);
        canopy.set (feedback, 0.0f);
        canopy.set (depth, 0.0f);
        canopy.set (centre, 1000.0f);
        canopy.set (level, 1.0f);
        const auto out = canopy.renderSine (c.hz, 4.0f, 24000);
        // The first 12000 samples are skipped so the start of the chain does not count. Dividing
        // by 4 / sqrt(2), the RMS of the input sine, gives the gain.
        const double gain = rms (out.voltages (canopy.left), 12000) / (4.0 / std::sqrt (2.0));

        SCOPED_TRACE (::testing::Message() << c.hz << " Hz");
        EXPECT_NEAR (gain, c.expectedGain, 0.03);
        // The wet signal alone is an all-pass: the full level at every frequency.
        EXPECT_NEAR (rms (out.voltages (canopy.wet), 12000) / (4.0 / std::sqrt (2.0)), 1.0, 0.01);
    }
}

TEST (PhaseCanopyChain, OutputsFollowTheWidestInputAndStayWithinTenVolts)
{
    Canopy canopy;
    // Inputs of 20 V with near-full feedback and full level push well past the range, so the bound
    // below is really exercised.
    canopy.source.set (0, { 20.0f, -20.0f, 20.0f });
    canopy.set (feedback, 0.95f);
    canopy.set (level, 1.0f);
    const auto out = canopy.rig.render (0.2);
    for (int w : { canopy.left, canopy.right, canopy.wet })
    {
        EXPECT_EQ (out.channelCounts (w).back(), 3);
        for (int n = 0; n < 3; ++n)
            EXPECT_LE (peak (out.voltages (w, n)), 10.0f);
    }
    EXPECT_EQ (canopy.record().channels, 3);
}

//==============================================================================
TEST (PhaseCanopyStages, ChangingTheCountCrossfadesLinearlyOverTheRamp)
{
    // The smoothers are driven directly here, one advance per sample, to see weights that the
    // module's outputs do not show.
    PhaseCanopySmoothers bank;
    float parameters[9] = { 0.32f, 0.72f, 720.0f, 2.2f, 0.28f, 0.5f, 0.42f, 6.0f, 0.85f };
    // The first advance takes the parameters over at once: it reports no running fade, and the
    // weight of the six-stage tap, at index 5, is already 1.
    EXPECT_FALSE (bank.advance (parameters, 240));
    EXPECT_EQ (bank.stageCount, 6);
    EXPECT_EQ (bank.stageWeights[5], 1.0f);

    parameters[7] = 2.4f; // rounds to 2
    for (int i = 1; i <= 240; ++i)
    {
        const bool running = bank.advance (parameters, 240);
        // The 240th step both completes the fade and reports it as finished, so advance returns
        // true for steps 1 to 239 only.
        ASSERT_EQ (running, i < 240) << i;
        ASSERT_NEAR (bank.stageWeights[1], i / 240.0f, 1e-5f) << i;
        ASSERT_NEAR (bank.stageWeights[5], 1.0f - i / 240.0f, 1e-5f) << i;
        ASSERT_EQ (bank.stageWeights[0] + bank.stageWeights[2] + bank.stageWeights[3] + bank.stageWeights[4], 0.0f);
    }
    // The ends must be exact, without a rounding remainder from 240 additions; otherwise a chain
    // tap would stay faintly mixed in.
    EXPECT_EQ (bank.stageWeights[1], 1.0f);
    EXPECT_EQ (bank.stageWeights[5], 0.0f);

    // A change halfway restarts a full ramp from where the weights stand.
    parameters[7] = 4.0f;
    // Half of the ramp from 2 to 4 stages leaves indices 1 and 3 at a weight of 0.5 each.
    for (int i = 0; i < 120; ++i)
        bank.advance (parameters, 240);
    parameters[7] = 1.0f;
    bank.advance (parameters, 240);
    // The new ramp takes the old weight from 0.5 to 0 in 240 steps, so the first step removes 0.5
    // / 240, while the new tap gains the full 1 / 240.
    EXPECT_NEAR (bank.stageWeights[3], 0.5f - 0.5f / 240.0f, 1e-5f);
    EXPECT_NEAR (bank.stageWeights[0], 1.0f / 240.0f, 1e-5f);
    // stageCount gives the target as soon as it changes, not when the fade is over.
    EXPECT_EQ (bank.stageCount, 1);
}

TEST (PhaseCanopyStages, TheRecordShowsTheCrossfadeWhileItRuns)
{
    Canopy canopy;
    canopy.source.set (0, 1.0f);
    // Gets the first advance out of the way, which adopts the default count without a fade. The
    // change that follows then starts a real one.
    canopy.rig.renderSamples (100);
    EXPECT_EQ (canopy.record().crossfadeActive, 0);

    canopy.set (stages, 2.0f);
    // At 48 kHz the fade takes 240 samples. After 239 it is still reported as running, and the
    // single sample below ends it.
    canopy.rig.renderSamples (239);
    EXPECT_EQ (canopy.record().crossfadeActive, 1);
    EXPECT_EQ (canopy.record().stageCount, 2);
    canopy.rig.renderSamples (1);
    EXPECT_EQ (canopy.record().crossfadeActive, 0);
}

//==============================================================================
TEST (PhaseCanopyReset, ARisingResetRestartsTheSweepAndEmptiesTheChains)
{
    Canopy canopy;
    canopy.rig.connect (canopy.source.id(), 5, canopy.id, 5);
    // At 5 Hz the 4000 samples rendered below bring the phase to about 0.42, clearly away from 0,
    // so a restart is visible.
    canopy.set (rate, 5.0f);
    canopy.set (feedback, 0.9f);
    canopy.renderSine (300.0, 5.0, 4000);
    EXPECT_GT (canopy.record().sweepPhase, 0.1f);

    // The input and its ringing stop at once with the reset.
    canopy.source.set (0, 0.0f);
    canopy.source.set (5, 5.0f);
    const auto out = canopy.rig.renderSamples (100);
    // Phase per sample at 5 Hz. The sample of the reset advances the sweep as well, so 100 samples
    // give 100 increments, about 0.0104.
    const float increment = 5.0f * (1.0f / 48000.0f);
    // Exact silence requires the filter states and the feedback to be emptied: with feedback at
    // 0.9 the old signal would otherwise ring on after the input has stopped.
    for (int w : { canopy.left, canopy.right, canopy.wet })
        EXPECT_EQ (peak (out.voltages (w)), 0.0f);
    // A held reset does nothing more: the sweep runs on from 0.
    EXPECT_NEAR (canopy.record().sweepPhase, 100 * increment, 1e-6f);
    EXPECT_EQ (canopy.record().resetHigh, 1);

    canopy.source.set (5, 0.0f);
    canopy.rig.renderSamples (1);
    EXPECT_EQ (canopy.record().resetHigh, 0);
}

//==============================================================================
TEST (PhaseCanopyStereo, AnUnconnectedRightSideProcessesTheLeftInput)
{
    struct Case
    {
        float stereo;
        bool sidesEqual;
    };
    for (const auto& c : { Case{ 0.0f, true }, Case{ 1.0f, false } })
    {
        Canopy canopy;
        canopy.set (stereo, c.stereo);
        canopy.set (rate, 2.0f);
        const auto out = canopy.renderSine (500.0, 3.0f, 4800);
        const auto record = canopy.record();

        SCOPED_TRACE (::testing::Message() << "stereo " << c.stereo);
        EXPECT_EQ (record.rightUnconnected, 1);
        // Compares whole recordings sample for sample. At stereo 0 both sides must compute
        // identical values from the left input; at stereo 1 the right sweep runs half a cycle
        // apart.
        EXPECT_EQ (out.voltages (canopy.left) == out.voltages (canopy.right), c.sidesEqual);
        EXPECT_EQ (record.leftSweptHz == record.rightSweptHz, c.sidesEqual);
    }

    // The counterpart: a cable into input 1 must clear the flag even though the test never sets a
    // voltage on it.
    Canopy connected;
    connected.rig.connect (connected.source.id(), 1, connected.id, 1);
    connected.rig.renderSamples (2);
    EXPECT_EQ (connected.record().rightUnconnected, 0);
}

TEST (PhaseCanopySweep, RateCvIsExponentialAndLimited)
{
    // The rate is rate x 2^(0.4 x volts) within 0.005 to 80 Hz. 10 Hz at 10 V would be 160 Hz and
    // stops at 80; 0.01 Hz at -20 V would be about 0.00004 Hz and stops at 0.005.
    struct Case
    {
        float rate, cv, expectedHz;
    };
    const Case cases[] = {
        { 0.32f, 0.0f, 0.32f },
        { 0.32f, 10.0f, 5.12f }, // 0.4 octave per volt: x16 at 10 V
        { 10.0f, 10.0f, 80.0f },
        { 0.01f, -20.0f, 0.005f },
    };
    for (const auto& c : cases)
    {
        Canopy canopy;
        canopy.rig.connect (canopy.source.id(), 2, canopy.id, 2);
        canopy.source.set (2, c.cv);
        canopy.set (rate, c.rate);
        canopy.rig.renderSamples (10);
        EXPECT_NEAR (readoutOf (canopy.rig, canopy.id), c.expectedHz, c.expectedHz * 1e-5f) << c.rate << " " << c.cv;
        EXPECT_NEAR (canopy.record().rateHz, c.expectedHz, c.expectedHz * 1e-5f);
    }
}

TEST (PhaseCanopySweep, SweptFrequenciesFollowTheSineWithinTheLimits)
{
    // Each side is centre x 2^(span x depth x sine of its phase), held between 20 Hz and `upper`.
    // The right phase is ahead by half of `stereo`: at 0.25 and stereo 1 it is 0.75, so 720 Hz
    // goes up to 1440 on the left and down to 360 on the right.
    struct Case
    {
        double phase;
        float centre, span, depth, stereo, upper;
        float expectedLeft, expectedRight;
    };
    const Case cases[] = {
        { 0.25, 720.0f, 1.0f, 1.0f, 0.0f, 20160.0f, 1440.0f, 1440.0f },
        { 0.25, 720.0f, 1.0f, 1.0f, 1.0f, 20160.0f, 1440.0f, 360.0f }, // right half a cycle later
        { 0.75, 80.0f, 4.0f, 1.0f, 0.0f, 20160.0f, 20.0f, 20.0f },     // 5 Hz stops at the floor
        { 0.3, 720.0f, 0.0f, 1.0f, 0.5f, 20160.0f, 720.0f, 720.0f },   // span 0 holds the centre
        { 0.3, 720.0f, 3.0f, 0.0f, 0.5f, 20160.0f, 720.0f, 720.0f },   // and so does depth 0
        { 1.25, 4000.0f, 2.0f, 1.0f, 0.0f, 3360.0f, 3360.0f, 3360.0f },
    };
    for (const auto& c : cases)
    {
        const auto [left, right] = sweptFrequencyPair (c.phase, c.centre, c.span, c.depth, c.stereo, c.upper);
        EXPECT_NEAR (left, c.expectedLeft, c.expectedLeft * 1e-5f) << c.phase << " " << c.centre;
        EXPECT_NEAR (right, c.expectedRight, c.expectedRight * 1e-5f) << c.phase << " " << c.centre;
    }
}

TEST (PhaseCanopySweep, TheRecordHoldsTheCentreAtDepthZeroWithinTheRate)
{
    // The upper limit follows the sample rate at 0.42 of it: at 8 kHz that is 3360 Hz, which cuts
    // the 4000 Hz centre, while at 48 kHz 720 Hz passes unchanged.
    struct Case
    {
        double sampleRate;
        float centreHz, expectedHz;
    };
    for (const auto& c : { Case{ 48000.0, 720.0f, 720.0f }, Case{ 8000.0, 4000.0f, 3360.0f } })
    {
        Canopy canopy (c.sampleRate);
        canopy.set (depth, 0.0f);
        canopy.set (centre, c.centreHz);
        canopy.rig.renderSamples (10);
        const auto record = canopy.record();
        EXPECT_NEAR (record.leftSweptHz, c.expectedHz, 1e-2f);
        EXPECT_NEAR (record.rightSweptHz, c.expectedHz, 1e-2f);
        // The coefficient must come from the limited frequency, not from the centre that was asked
        // for.
        EXPECT_NEAR (record.leftCoefficient, allPassCoefficient (c.expectedHz, 1.0f / (float) c.sampleRate), 1e-6f);
        // A first-order all-pass is stable only while its coefficient stays strictly inside -1 to
        // 1.
        EXPECT_GT (record.leftCoefficient, -1.0f);
        EXPECT_EQ (record.sampleRate, (float) c.sampleRate);
        EXPECT_EQ (record.valid, 1);
    }
}
