// Envelopes and the low-pass gate rendered through the rig: envelope timing in samples, the
// follower's Schmitt gate, stages as the envelope display words show them, amplifier and filter
// levels, and channel counts.

#include "modules/EnvelopesAndGates.h"
#include "support/ModuleReadings.h"
#include "support/Rig.h"
#include "support/SignalAnalysis.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Turns seconds into sample counts. The rigs below are built without naming a rate, so these
// counts hold only while a default Rig runs at 48 kHz: 10 ms is then 480 samples.
constexpr double rate = 48000.0;

// The first index from `from` at which predicate holds, -1 when none.
template <typename Predicate> long firstIndex (const std::vector<float>& v, Predicate predicate, std::size_t from = 0)
{
    // A start index at or past the end finds nothing. A caller that casts an earlier -1 to size_t
    // therefore gets a huge start and -1 again, not a read out of bounds.
    for (std::size_t i = from; i < v.size(); ++i)
        if (predicate (v[i]))
            return (long) i;
    return -1;
}

// Stage numbers as the tests below expect them: 0 idle, 1 attack, 2 decay, 3 sustain, 4 release.
// The word argument picks the contour within the module, counted from 0.
std::uint8_t stageOf (Rig& rig, std::uint32_t moduleId, int word)
{
    return rig.engine().readEnvelopeDisplay (moduleId, word).stage;
}
} // namespace

//==============================================================================
TEST (EnvelopesAndGatesDynamicTrace, EnvelopeRisesAndFallsWithItsTimeConstants)
{
    struct Case
    {
        const char* name;
        float signalVolts, gain, attack, release;
        // The voltage the envelope heads for: the size of the signal times the gain, at most 10 V.
        // So -5 V at gain 1 gives 5 V, 2 V at gain 4 gives 8 V, and 8 V at gain 4 would be 32 V
        // but stops at 10 V.
        float target;
    };
    const Case cases[] = {
        { "defaults, 10 V", 10.0f, 1.0f, 0.012f, 0.18f, 10.0f },
        { "negative input counts by its size", -5.0f, 1.0f, 0.012f, 0.18f, 5.0f },
        { "gain 4 on 2 V", 2.0f, 4.0f, 0.05f, 0.02f, 8.0f },
        { "gain is capped at 10 V", 8.0f, 4.0f, 0.001f, 0.005f, 10.0f },
    };
    for (auto& c : cases)
    {
        // Each case gets its own rig, so no envelope level or gate state carries over from the
        // case before.
        Rig rig;
        TestSource source (rig);
        auto trace = rig.add (ModuleType::dynamicTrace);
        rig.connect (source.id(), 0, trace, 0);
        rig.setParameter (trace, 0, c.attack);
        rig.setParameter (trace, 1, c.release);
        rig.setParameter (trace, 2, c.gain);
        const int envelope = rig.watch (trace, 0);
        SCOPED_TRACE (c.name);

        // One attack time constant reaches 1 - 1/e of the target.
        source.set (0, c.signalVolts);
        // 0.012 s gives 576 samples. The times are floats and not exact, so the product is
        // rounded; truncating could lose a sample when it lands just under a whole number.
        const auto attackSamples = (std::int64_t) std::llround (c.attack * rate);
        auto rise = rig.renderSamples (attackSamples);
        EXPECT_NEAR (rise.voltages (envelope).back(), c.target * (1.0 - std::exp (-1.0)), 0.01 * c.target);
        // Twenty more time constants bring the envelope practically to its target. The release
        // check needs this, since it expects 1/e of the full target and not of a level still
        // rising.
        rig.renderSamples (attackSamples * 20);

        // One release time constant falls to 1/e.
        source.set (0, 0.0f);
        auto fall = rig.renderSamples ((std::int64_t) std::llround (c.release * rate));
        EXPECT_NEAR (fall.voltages (envelope).back(), c.target * std::exp (-1.0), 0.01 * c.target);
        // The module's readout has to match the last envelope sample rendered, so it is read
        // before anything else is rendered.
        EXPECT_FLOAT_EQ (readoutOf (rig, trace), fall.voltages (envelope).back());
    }
}

TEST (EnvelopesAndGatesDynamicTrace, GateOpensAtTheThresholdAndClosesATenthOfAVoltBelow)
{
    struct Case
    {
        float threshold, thresholdCv;
        // The panel threshold plus the CV, volt for volt: 1 V with 3 V of CV opens at 4 V, and 9 V
        // with -4.5 V opens at 4.5 V.
        float opensAt;
    };
    const Case cases[] = { { 2.0f, 0.0f, 2.0f }, { 6.0f, 0.0f, 6.0f }, { 1.0f, 3.0f, 4.0f }, { 9.0f, -4.5f, 4.5f } };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto trace = rig.add (ModuleType::dynamicTrace);
        rig.connect (source.id(), 0, trace, 0);
        rig.connect (source.id(), 1, trace, 1);
        rig.setParameter (trace, 3, c.threshold);
        source.set (1, c.thresholdCv);
        const int envelope = rig.watch (trace, 0), gate = rig.watch (trace, 1);

        // 10 V lies above every threshold in the table, so the envelope must cross it on the way
        // up. The two seconds of silence that follow let it fall past the closing level too.
        source.set (0, 10.0f);
        auto rise = rig.render (0.2);
        source.set (0, 0.0f);
        auto fall = rig.render (2.0);
        SCOPED_TRACE ("opens at " + std::to_string (c.opensAt));

        const auto env = rise.voltages (envelope), g = rise.voltages (gate);
        const long opened = firstIndex (g, [] (float v) { return v == 10.0f; });
        // Index 0 is refused as well as -1: the sample before the opening is read below, and a
        // gate already open at the first sample would show no crossing.
        ASSERT_GT (opened, 0);
        // The gate is compared with the envelope of the same sample. The pair of checks pins the
        // opening to the exact sample at which the envelope reaches the threshold.
        EXPECT_GE (env[(size_t) opened], c.opensAt);
        EXPECT_LT (env[(size_t) opened - 1], c.opensAt);
        // A result of -1 means that no later sample leaves 10 V, so the gate opens once and does
        // not chatter while the envelope goes on rising.
        EXPECT_EQ (firstIndex (
                       g, [] (float v) { return v != 10.0f; }, (size_t) opened),
                   -1);

        const auto envFall = fall.voltages (envelope), gFall = fall.voltages (gate);
        const long closed = firstIndex (gFall, [] (float v) { return v == 0.0f; });
        ASSERT_GT (closed, 0);
        // Closing happens 0.1 V lower than opening: a gate that opens at 2 V stays open until the
        // envelope is down to 1.9 V. The sample before must still be above that level.
        EXPECT_LE (envFall[(size_t) closed], c.opensAt - 0.1f);
        EXPECT_GT (envFall[(size_t) closed - 1], c.opensAt - 0.1f);
        EXPECT_EQ (firstIndex (
                       gFall, [] (float v) { return v != 0.0f; }, (size_t) closed),
                   -1);
    }
}

// With the threshold at 0 V, a silent envelope of 0 V already equals it, so a plain "at or above"
// comparison would open the gate. This test requires the gate to stay closed at zero envelope. The
// inverse output is 10 V minus the envelope, hence a steady 10 V.
TEST (EnvelopesAndGatesDynamicTrace, SilenceGivesTenVoltsInverseAndAClosedGateEvenAtThresholdZero)
{
    for (float threshold : { 2.0f, 0.0f })
    {
        Rig rig;
        auto trace = rig.add (ModuleType::dynamicTrace);
        rig.setParameter (trace, 3, threshold);
        const int envelope = rig.watch (trace, 0), gate = rig.watch (trace, 1), inverse = rig.watch (trace, 2);
        auto out = rig.renderSamples (200);
        // The comparison is exact and starts at the first sample, so a start-up click or a gate
        // that opens for one sample fails the test.
        for (std::size_t s = 0; s < out.numSamples(); ++s)
        {
            ASSERT_EQ (out.voltages (envelope)[s], 0.0f) << threshold << " V, sample " << s;
            ASSERT_EQ (out.voltages (gate)[s], 0.0f) << threshold << " V, sample " << s;
            ASSERT_EQ (out.voltages (inverse)[s], 10.0f) << threshold << " V, sample " << s;
        }
        // With no cable in any input the outputs still carry one channel, not zero.
        EXPECT_EQ (out.channelCounts (envelope).back(), 1);
    }
}

TEST (EnvelopesAndGatesDynamicTrace, ThresholdZeroOpensOnAnySignal)
{
    Rig rig;
    TestSource source (rig);
    auto trace = rig.add (ModuleType::dynamicTrace);
    rig.connect (source.id(), 0, trace, 0);
    rig.setParameter (trace, 3, 0.0f);
    const int gate = rig.watch (trace, 1);
    source.set (0, 0.5f);
    auto out = rig.renderSamples (100);
    // The gate has to be open on the very first sample, when the envelope has taken a single step
    // and is still far below the 0.5 V input. Anything above zero is enough at this threshold.
    EXPECT_EQ (out.voltages (gate).front(), 10.0f);
    EXPECT_EQ (out.voltages (gate).back(), 10.0f);
}

TEST (EnvelopesAndGatesDynamicTrace, FollowsEachChannelOfTheWidestInput)
{
    Rig rig;
    TestSource source (rig);
    auto trace = rig.add (ModuleType::dynamicTrace);
    rig.connect (source.id(), 0, trace, 0);
    rig.connect (source.id(), 1, trace, 1);
    // The outputs take the wider of the two inputs, here the five threshold channels. Signal
    // channels past the third repeat the last one, so channels 3 and 4 also follow 9 V.
    source.set (0, { 1.0f, 5.0f, 9.0f });
    source.set (1, { 0.0f, 0.0f, 0.0f, 0.0f, -1.5f }); // thresholds 2, 2, 2, 2, 0.5 V
    const int envelope = rig.watch (trace, 0), gate = rig.watch (trace, 1);
    auto out = rig.render (0.5);

    ASSERT_EQ (out.channelCounts (envelope).back(), 5);
    ASSERT_EQ (out.channelCounts (gate).back(), 5);
    const float levels[] = { 1.0f, 5.0f, 9.0f, 9.0f, 9.0f };
    // Only channel 0 stays shut, as 1 V is under its 2 V threshold. The others see 5 V or 9 V
    // against 2 V, and the last one 9 V against 2 - 1.5 = 0.5 V.
    const float gates[] = { 0.0f, 10.0f, 10.0f, 10.0f, 10.0f };
    for (int n = 0; n < 5; ++n)
    {
        EXPECT_NEAR (out.voltages (envelope, n).back(), levels[n], 0.001f) << n;
        EXPECT_EQ (out.voltages (gate, n).back(), gates[n]) << n;
    }
}

//==============================================================================
TEST (EnvelopesAndGatesTransientQuartet, EachContourAttacksAndDecaysInItsSetTimesOnItsOwnPorts)
{
    // Contour k owns three inputs from 3k (trigger, signal, decay CV), four parameters from 4k
    // (attack, decay, shape, level) and two outputs from 2k (envelope, amplifier). Running the
    // test for each k catches a wrong offset in any of them.
    for (int k = 0; k < 4; ++k)
    {
        Rig rig;
        TestSource source (rig);
        auto quartet = rig.add (ModuleType::transientQuartet);
        rig.connect (source.id(), 0, quartet, 3 * k);
        rig.setParameter (quartet, 4 * k, 0.01f);    // 480 samples of attack
        rig.setParameter (quartet, 4 * k + 1, 0.1f); // 4,800 of decay
        rig.setParameter (quartet, 4 * k + 2, 0.0f); // linear
        rig.setParameter (quartet, 4 * k + 3, 1.0f);
        std::vector<int> watched;
        for (int o = 0; o < 8; ++o)
            watched.push_back (rig.watch (quartet, o));
        SCOPED_TRACE ("contour " + std::to_string (k));

        source.set (0, 10.0f);
        // 240 samples are half of the 480-sample attack, so the linear rise stands at 5 V.
        auto attack = rig.renderSamples (240);
        EXPECT_EQ (stageOf (rig, quartet, k), 1);
        EXPECT_NEAR (attack.voltages (watched[(size_t) (2 * k)]).back(), 5.0f, 0.01f);
        // The remaining 240 samples of attack and 4,800 of decay end well inside these 6,000. The
        // trigger stays at 10 V throughout, so the idle stage found at the end also shows that a
        // held trigger does not start the contour again.
        auto rest = rig.renderSamples (6000);

        const auto env = rest.voltages (watched[(size_t) (2 * k)]);
        const long top = firstIndex (env, [] (float v) { return v == 10.0f; });
        // This recording starts 240 samples after the trigger, which the sum adds back. The first
        // sample already holds one step of the rise, so the 480th, index 479, is the one that
        // reaches 10 V.
        EXPECT_NEAR (top + 240, 479, 1);
        const long silent = firstIndex (
            env, [] (float v) { return v == 0.0f; }, (size_t) top);
        EXPECT_NEAR (silent - top, 4800, 2);
        EXPECT_EQ (stageOf (rig, quartet, k), 0);
        // Nothing in the signal input: the amplifier repeats the envelope.
        const auto amplified = rest.voltages (watched[(size_t) (2 * k + 1)]);
        for (std::size_t s = 0; s < env.size(); ++s)
            ASSERT_NEAR (amplified[s], env[s], 1e-5f) << s;

        // The trigger went to one contour alone, so the other three envelopes must not move at
        // all.
        for (int other = 0; other < 4; ++other)
        {
            if (other != k)
            {
                EXPECT_EQ (peak (rest.voltages (watched[(size_t) (2 * other)])), 0.0f) << other;
            }
        }
    }
}

TEST (EnvelopesAndGatesTransientQuartet, StageShowsInTheDisplayWordThroughTheContour)
{
    Rig rig;
    TestSource source (rig);
    auto quartet = rig.add (ModuleType::transientQuartet);
    rig.connect (source.id(), 0, quartet, 3); // contour B
    // Parameters 4 and 5 are the attack and decay of contour B: 48 and 240 samples. The renders
    // below stop at 10, 70 and 370 samples after the trigger, which fall in the attack, in the
    // decay and after the end at 288.
    rig.setParameter (quartet, 4, 0.001f);
    rig.setParameter (quartet, 5, 0.005f);
    // A few samples with the trigger low show the idle stage first, and make the later 10 V a
    // rising edge.
    rig.renderSamples (4);
    EXPECT_EQ (stageOf (rig, quartet, 1), 0);
    source.set (0, 10.0f);
    rig.renderSamples (10);
    EXPECT_EQ (stageOf (rig, quartet, 1), 1);
    rig.renderSamples (60);
    EXPECT_EQ (stageOf (rig, quartet, 1), 2);
    // Contour B keeps its stage from bit 2 upwards, so decay (2) makes the word 8. Comparing the
    // whole word also proves that the idle contours leave their bits at zero.
    EXPECT_EQ (rig.slot (quartet).channels[0].auxF.asUint(), 2u << 2);
    rig.renderSamples (300);
    EXPECT_EQ (stageOf (rig, quartet, 1), 0);
    EXPECT_EQ (rig.slot (quartet).channels[0].auxF.asUint(), 0u);
}

TEST (EnvelopesAndGatesTransientQuartet, AmplifierMultipliesPatchedAudioByTheEnvelope)
{
    struct Case
    {
        const char* name;
        // Whether a cable is in the signal input, which is not the same as its voltage: an empty
        // input counts as 10 V, while a patched 0 V silences the output.
        bool patched;
        float signalVolts;
        float levelParameter;
    };
    const Case cases[] = {
        { "unpatched gives the envelope", false, 0.0f, 1.0f },
        { "3 V times the envelope over 10", true, 3.0f, 1.0f },
        { "a patched 0 V is silent", true, 0.0f, 1.0f },
        { "-4 V at level 0.5", true, -4.0f, 0.5f },
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto quartet = rig.add (ModuleType::transientQuartet);
        rig.connect (source.id(), 0, quartet, 0);
        if (c.patched)
            rig.connect (source.id(), 1, quartet, 1);
        source.set (1, c.signalVolts);
        rig.setParameter (quartet, 3, c.levelParameter);
        const int envelope = rig.watch (quartet, 0), output = rig.watch (quartet, 1);
        source.set (0, 10.0f);
        auto out = rig.render (0.2);

        SCOPED_TRACE (c.name);
        // The level parameter scales the envelope output itself, and the amplifier then follows
        // it. At level 0.5 the envelope peaks at 5 V, and -4 V at the input comes out at -4 * 5 *
        // 0.1 = -2 V at the peak.
        EXPECT_NEAR (peak (out.voltages (envelope)), 10.0f * c.levelParameter, 1e-5f);
        const float input = c.patched ? c.signalVolts : 10.0f;
        // A stride of 97 samples checks about a hundred points spread over the attack and the
        // decay.
        for (std::size_t s = 0; s < out.numSamples(); s += 97)
            ASSERT_FLOAT_EQ (out.voltages (output)[s], input * out.voltages (envelope)[s] * 0.1f) << s;
    }
}

TEST (EnvelopesAndGatesTransientQuartet, TriggerDuringTheDecayRisesFromTheCurrentLevel)
{
    Rig rig;
    TestSource source (rig);
    auto quartet = rig.add (ModuleType::transientQuartet);
    rig.connect (source.id(), 0, quartet, 0);
    rig.setParameter (quartet, 0, 0.01f);
    rig.setParameter (quartet, 1, 0.1f);
    rig.setParameter (quartet, 2, 0.0f);
    const int envelope = rig.watch (quartet, 0);
    source.set (0, 10.0f);
    rig.renderSamples (480 + 2400); // half way down the decay
    // The trigger must go low for a sample, or the next 10 V would be no new rising edge. The
    // decay keeps running meanwhile, so this sample is also the level from which the new attack
    // starts.
    source.set (0, 0.0f);
    const float before = rig.renderSamples (1).voltages (envelope).back();
    EXPECT_NEAR (before, 5.0f, 0.05f);

    source.set (0, 10.0f);
    auto after = rig.renderSamples (3).voltages (envelope);
    // The attack adds its fixed step of 10 V / 480, about 0.021 V, to the level already there. A
    // restart from zero would give about 0.02 V here instead of about 5.02 V.
    EXPECT_NEAR (after[0], before + 10.0f / 480.0f, 1e-3f);
    EXPECT_GT (after[1], after[0]);
    EXPECT_EQ (stageOf (rig, quartet, 0), 1);
}

TEST (EnvelopesAndGatesTransientQuartet, DecayCvDoublesTheTimePerVoltWithinItsLimits)
{
    struct Case
    {
        float decay, cvVolts;
        // The decay setting times 2 to the power of the CV, then limited. At 10 V, 0.1 s is
        // multiplied by 256 and not 1,024, giving 25.6 s; 0.5 s would reach 128 s and is cut to 60
        // s. At -10 V, 5 ms would shrink to about 5 microseconds and is held at 0.1 ms.
        double expectedSeconds;
    };
    const Case cases[] = {
        { 0.1f, 0.0f, 0.1 },        { 0.1f, 1.0f, 0.2 },
        { 0.1f, -2.0f, 0.025 },     { 0.1f, 10.0f, 25.6 }, // capped at 2^8 times
        { 0.5f, 10.0f, 60.0 },                             // and at 60 s
        { 0.005f, -10.0f, 0.0001 },                        // and no shorter than 0.1 ms
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto quartet = rig.add (ModuleType::transientQuartet);
        rig.connect (source.id(), 0, quartet, 0);
        rig.connect (source.id(), 1, quartet, 2);
        rig.setParameter (quartet, 0, 0.001f);
        rig.setParameter (quartet, 1, c.decay);
        rig.setParameter (quartet, 2, 0.0f);
        source.set (1, c.cvVolts);
        const int envelope = rig.watch (quartet, 0);
        source.set (0, 10.0f);
        // The attack takes 48 samples and the slope is measured over at most 4,000 more, so 4,100
        // keep the second reading inside the recording.
        const auto env = rig.renderSamples (4100).voltages (envelope);
        const long top = firstIndex (env, [] (float v) { return v == 10.0f; });
        ASSERT_GE (top, 0);
        // The slope over up to half the decay; a level near 1 rounds each step by a few percent.
        const auto window = (long) std::clamp (0.5 * c.expectedSeconds * rate, 2.0, 4000.0);
        // Measuring the slope avoids rendering decays of up to a minute. The linear shape makes
        // this valid, as any stretch of the decay then falls at the same rate: 0.1 s gives 10 V /
        // 4,800, about 0.0021 V per sample.
        const double dropPerSample = (env[(size_t) top] - env[(size_t) (top + window)]) / (double) window;
        const double expected = 10.0 / (c.expectedSeconds * rate);
        EXPECT_NEAR (dropPerSample, expected, 0.04 * expected) << c.decay << " s at " << c.cvVolts << " V";
    }
}

TEST (EnvelopesAndGatesTransientQuartet, ShapeBendsTheEnvelopeAndEachContourHasItsOwnChannels)
{
    Rig rig;
    TestSource source (rig);
    auto quartet = rig.add (ModuleType::transientQuartet);
    rig.connect (source.id(), 0, quartet, 0); // A trigger, 3 channels
    // Contour B is never triggered; its five channels come from the signal cable alone.
    rig.connect (source.id(), 1, quartet, 4); // B signal, 5 channels
    source.set (1, 1.0f, 5);
    rig.setParameter (quartet, 0, 0.01f);
    rig.setParameter (quartet, 2, 0.5f); // level squared
    const int a = rig.watch (quartet, 0), aOut = rig.watch (quartet, 1), b = rig.watch (quartet, 2),
              c = rig.watch (quartet, 4), d = rig.watch (quartet, 7);
    source.set (0, 10.0f, 3);
    auto out = rig.renderSamples (240); // half way up

    // Half way up, the linear level is 0.5. Squared by the shape this is 0.25, so the output shows
    // 2.5 V where a linear contour would show 5 V.
    EXPECT_NEAR (out.voltages (a).back(), 10.0f * 0.25f, 0.01f);
    EXPECT_EQ (out.channelCounts (a).back(), 3);
    EXPECT_EQ (out.channelCounts (aOut).back(), 3);
    // Each contour counts channels from its own inputs: A has three from its trigger, B five from
    // its signal, and C and D, with nothing patched, fall back to one.
    EXPECT_EQ (out.channelCounts (b).back(), 5);
    EXPECT_EQ (out.channelCounts (c).back(), 1);
    EXPECT_EQ (out.channelCounts (d).back(), 1);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ (out.voltages (a, n).back(), out.voltages (a, 0).back()) << n;
}

//==============================================================================
TEST (EnvelopesAndGatesContourBank, AdsrRunsItsStagesInTheirSetTimes)
{
    Rig rig;
    TestSource source (rig);
    auto bank = rig.add (ModuleType::contourBank);
    rig.connect (source.id(), 0, bank, 0);
    rig.setParameter (bank, 0, 0.01f); // 480 samples
    rig.setParameter (bank, 1, 0.1f);  // 1 to sustain in 4,800
    rig.setParameter (bank, 2, 0.5f);
    // The release time is that of a full fall from 10 V to 0 V, 9,600 samples here, so starting
    // from 5 V takes half of it. The decay differs: its time covers the way from the peak to the
    // sustain level, wherever that lies.
    rig.setParameter (bank, 3, 0.2f); // from 0.5 in 4,800
    rig.setParameter (bank, 4, 0.0f);
    const int envelope = rig.watch (bank, 0), inverse = rig.watch (bank, 1);

    source.set (0, 10.0f);
    auto held = rig.render (0.5);
    EXPECT_EQ (stageOf (rig, bank, 0), 3);
    // The readout gives the stage of the first envelope as a number, here 3 for sustain.
    EXPECT_EQ (readoutOf (rig, bank), 3.0f);
    const auto env = held.voltages (envelope);
    const long top = firstIndex (env, [] (float v) { return v == 10.0f; });
    EXPECT_NEAR (top, 479, 1);
    const long sustained = firstIndex (
        env, [] (float v) { return v == 5.0f; }, (size_t) top);
    EXPECT_NEAR (sustained - top, 4800, 2);
    // The inverse output is 10 V minus the envelope, which at sustain 0.5 happens to be 5 V on
    // both.
    EXPECT_FLOAT_EQ (held.voltages (inverse).back(), 5.0f);

    source.set (0, 0.0f);
    auto released = rig.render (0.2);
    // This recording begins as the gate falls, so the index is the release length itself.
    const long silent = firstIndex (released.voltages (envelope), [] (float v) { return v == 0.0f; });
    EXPECT_NEAR (silent, 4800, 2);
    EXPECT_EQ (stageOf (rig, bank, 0), 0);
    EXPECT_EQ (readoutOf (rig, bank), 0.0f);
    EXPECT_EQ (released.voltages (inverse).back(), 10.0f);
}

TEST (EnvelopesAndGatesContourBank, EdgeCasesOfGatesAndRetriggers)
{
    // A gate shorter than the attack goes straight to release.
    {
        Rig rig;
        TestSource source (rig);
        auto bank = rig.add (ModuleType::contourBank);
        rig.connect (source.id(), 0, bank, 0);
        rig.setParameter (bank, 0, 0.01f);
        rig.setParameter (bank, 3, 0.1f);
        const int envelope = rig.watch (bank, 0);
        source.set (0, 10.0f);
        // 100 of the 480 attack samples bring the level to about 2.08 V, well short of the peak.
        const float reached = rig.renderSamples (100).voltages (envelope).back();
        EXPECT_EQ (stageOf (rig, bank, 0), 1);
        source.set (0, 0.0f);
        auto after = rig.renderSamples (2).voltages (envelope);
        EXPECT_EQ (stageOf (rig, bank, 0), 4);
        // The first sample after the gate falls is already one release step lower, 10 V / 4,800
        // for a 0.1 s release. The level neither jumps to the sustain value nor first finishes its
        // attack.
        EXPECT_NEAR (after[0], reached - 10.0f / 4800.0f, 1e-4f);
    }
    // A retrigger while the gate is held restarts the attack from the current level.
    {
        Rig rig;
        TestSource source (rig);
        auto bank = rig.add (ModuleType::contourBank);
        rig.connect (source.id(), 0, bank, 0);
        rig.connect (source.id(), 1, bank, 1);
        rig.setParameter (bank, 0, 0.01f);
        rig.setParameter (bank, 1, 0.01f);
        rig.setParameter (bank, 2, 0.5f);
        const int envelope = rig.watch (bank, 0);
        source.set (0, 10.0f);
        rig.render (0.1);
        EXPECT_EQ (stageOf (rig, bank, 0), 3);
        // The gate on input 0 stays high and only the retrigger input rises. The next sample must
        // be one attack step above the 5 V sustain, not a fresh start from zero.
        source.set (1, 10.0f);
        auto after = rig.renderSamples (2).voltages (envelope);
        EXPECT_NEAR (after[0], 5.0f + 10.0f / 480.0f, 1e-4f);
        EXPECT_EQ (stageOf (rig, bank, 0), 1);
    }
    // Sustain 1: the decay ends at once and 10 V holds until the gate falls.
    {
        Rig rig;
        TestSource source (rig);
        auto bank = rig.add (ModuleType::contourBank);
        rig.connect (source.id(), 0, bank, 0);
        rig.setParameter (bank, 0, 0.001f);
        rig.setParameter (bank, 2, 1.0f);
        const int envelope = rig.watch (bank, 0);
        source.set (0, 10.0f);
        auto out = rig.render (0.5).voltages (envelope);
        const long top = firstIndex (out, [] (float v) { return v == 10.0f; });
        ASSERT_GE (top, 0);
        // With sustain at the peak the output never shows a decay, so one sample below 10 V would
        // give away a dip between attack and sustain. The stage check then confirms that sustain
        // was reached.
        EXPECT_EQ (firstIndex (
                       out, [] (float v) { return v != 10.0f; }, (size_t) top),
                   -1);
        EXPECT_EQ (stageOf (rig, bank, 0), 3);
    }
}

TEST (EnvelopesAndGatesContourBank, EachEnvelopeHasItsPortsCurveAndChannelCount)
{
    // Envelope k has two inputs from 2k (gate, retrigger), five parameters from 5k (attack, decay,
    // sustain, release, curve) and two outputs from 2k (envelope, inverse). Each pass patches one
    // envelope and watches all eight outputs to find crossed ports.
    for (int k = 0; k < 4; ++k)
    {
        Rig rig;
        TestSource source (rig);
        auto bank = rig.add (ModuleType::contourBank);
        rig.connect (source.id(), 0, bank, 2 * k);
        rig.setParameter (bank, 5 * k, 0.001f);
        rig.setParameter (bank, 5 * k + 1, 0.001f);
        rig.setParameter (bank, 5 * k + 2, 0.5f);
        rig.setParameter (bank, 5 * k + 4, 0.5f); // level squared
        std::vector<int> watched;
        for (int o = 0; o < 8; ++o)
            watched.push_back (rig.watch (bank, o));
        source.set (0, 10.0f, 2);
        auto out = rig.render (0.05);

        SCOPED_TRACE ("envelope " + std::to_string (k));
        // Sustain 0.5 squared by the curve is 0.25, hence 2.5 V and an inverse of 7.5 V. Reading
        // channel 1 shows that the second gate channel runs its own envelope.
        EXPECT_FLOAT_EQ (out.voltages (watched[(size_t) (2 * k)], 1).back(), 2.5f);
        EXPECT_FLOAT_EQ (out.voltages (watched[(size_t) (2 * k + 1)]).back(), 7.5f);
        EXPECT_EQ (out.channelCounts (watched[(size_t) (2 * k)]).back(), 2);
        const auto display = rig.engine().readEnvelopeDisplay (bank, k);
        EXPECT_EQ (display.stage, 3);
        // The display reports the voltage after the curve, matching the output jack, and not the
        // linear level of 0.5.
        EXPECT_FLOAT_EQ (display.outputA, 2.5f);
        EXPECT_EQ (display.channels, 2);
        for (int other = 0; other < 4; ++other)
            if (other != k)
            {
                EXPECT_EQ (peak (out.voltages (watched[(size_t) (2 * other)])), 0.0f) << other;
                EXPECT_EQ (out.channelCounts (watched[(size_t) (2 * other)]).back(), 1) << other;
                EXPECT_EQ (stageOf (rig, bank, other), 0) << other;
            }
        // The readout follows the first envelope alone, so it stays at 0 while any of the other
        // three is sustaining.
        EXPECT_EQ (readoutOf (rig, bank), k == 0 ? 3.0f : 0.0f);
    }
}

//==============================================================================
TEST (EnvelopesAndGatesEmberGate, StrikeOpensFullyThenDecaysThroughTheContourExponent)
{
    struct Case
    {
        int side;
        float decay, contour;
        // The gate opening falls as exp(-t / decay * exponent), where the contour takes the
        // exponent from 2.2 at 0 through 1.4 at 0.5 down to 0.6 at 1. A higher contour therefore
        // rings longer: with a 0.22 s decay, 0.3 s leaves about 0.05 at contour 0 and about 0.44
        // at contour 1.
        double expectedAfter300ms; // g after 0.3 s
    };
    const Case cases[] = {
        { 0, 0.22f, 0.0f, std::exp (-0.3 / 0.22 * 2.2) }, // about 0.05
        { 1, 0.22f, 0.0f, std::exp (-0.3 / 0.22 * 2.2) },
        { 0, 0.22f, 1.0f, std::exp (-0.3 / 0.22 * 0.6) },
        { 1, 1.0f, 0.5f, std::exp (-0.3 / 1.0 * 1.4) },
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto gate = rig.add (ModuleType::emberGate);
        // Each side has three inputs (audio, CV, strike), four parameters (tone, decay, contour,
        // level) and two outputs (audio, envelope), with side 1 following directly after side 0.
        rig.connect (source.id(), 0, gate, 3 * c.side + 2);
        rig.setParameter (gate, 4 * c.side + 1, c.decay);
        rig.setParameter (gate, 4 * c.side + 2, c.contour);
        const int envelope = rig.watch (gate, 2 * c.side + 1), otherEnvelope = rig.watch (gate, 2 * (1 - c.side) + 1);
        rig.renderSamples (10);
        source.set (0, 10.0f);
        // Sample 0 is the strike itself at full opening, so the one extra sample puts the last
        // reading exactly 14,400 samples, or 0.3 s, later.
        auto out = rig.renderSamples (14401);

        SCOPED_TRACE ("side " + std::to_string (c.side) + ", contour " + std::to_string (c.contour));
        EXPECT_EQ (out.voltages (envelope)[0], 10.0f);
        EXPECT_LT (out.voltages (envelope)[1], 10.0f);
        EXPECT_NEAR (out.voltages (envelope).back(), 10.0 * c.expectedAfter300ms, 0.01 * 10.0 * c.expectedAfter300ms);
        EXPECT_EQ (peak (out.voltages (otherEnvelope)), 0.0f);
    }
}

TEST (EnvelopesAndGatesEmberGate, CvOpensTheGateAndLevelScalesTheFilteredInput)
{
    struct Case
    {
        int side;
        float cvVolts, level;
        // The envelope is the CV held between 0 and 10 V, so 20 V opens no further than 10 V and
        // -5 V stays shut. The steady 3 V passes the open low-pass unchanged and is scaled only by
        // the level: 3 * 0.85 = 2.55 V.
        float expectedEnvelope, expectedOutput; // for 3 V at the input, once settled
    };
    const Case cases[] = {
        { 0, 10.0f, 0.85f, 10.0f, 3.0f * 0.85f }, { 1, 10.0f, 0.5f, 10.0f, 1.5f }, { 0, 0.0f, 0.85f, 0.0f, 0.0f },
        { 1, 20.0f, 1.0f, 10.0f, 3.0f },          { 0, -5.0f, 1.0f, 0.0f, 0.0f },
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto gate = rig.add (ModuleType::emberGate);
        rig.connect (source.id(), 0, gate, 3 * c.side);
        rig.connect (source.id(), 1, gate, 3 * c.side + 1);
        source.set (0, 3.0f);
        source.set (1, c.cvVolts);
        rig.setParameter (gate, 4 * c.side + 3, c.level);
        const int output = rig.watch (gate, 2 * c.side), envelope = rig.watch (gate, 2 * c.side + 1);
        // 0.1 s lets the opening and the filter settle, since only the last sample is compared.
        auto out = rig.render (0.1);

        SCOPED_TRACE ("side " + std::to_string (c.side) + ", " + std::to_string (c.cvVolts) + " V");
        EXPECT_EQ (out.voltages (envelope).back(), c.expectedEnvelope);
        EXPECT_NEAR (out.voltages (output).back(), c.expectedOutput, 1e-4f);
    }
}

TEST (EnvelopesAndGatesEmberGate, OpenFilterSitsFourOctavesAboveTheTone)
{
    struct Case
    {
        double signalHz;
        // The bounds fit a two-pole low-pass with that cutoff and damping: a gain of about 1 at
        // 100 Hz, about 1 / 0.78 = 1.28 at the cutoff, and about 0.065 two octaves above it.
        double minGain, maxGain;
    };
    // Tone 100 Hz fully open: a 1,600 Hz cutoff with damping 0.78.
    const Case cases[] = { { 100.0, 0.97, 1.03 }, { 1600.0, 1.1, 1.4 }, { 6400.0, 0.04, 0.08 } };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto vco = rig.add (ModuleType::vco);
        auto gate = rig.add (ModuleType::emberGate);
        rig.connect (source.id(), 0, vco, 0);
        rig.connect (vco, 0, gate, 0);
        rig.connect (source.id(), 1, gate, 1);
        // The oscillator input takes one volt per octave, with 0 V at middle C. 1,600 Hz needs
        // log2 (1600 / 261.63), about 2.61 V, and 100 Hz about -1.39 V.
        source.set (0, (float) std::log2 (c.signalHz / 261.62558));
        // The 10 V CV opens the gate fully. Its two channels widen the output to two, although the
        // audio cable carries one.
        source.set (1, 10.0f, 2);
        rig.setParameter (gate, 0, 100.0f);
        rig.setParameter (gate, 3, 1.0f);
        const int input = rig.watch (vco, 0), output = rig.watch (gate, 0);
        auto out = rig.render (0.5);

        // Both levels skip the first 12,000 samples, a quarter of a second, so the opening
        // transient does not count. Dividing by the input level removes the oscillator's own
        // amplitude, and the gate's level of 1 adds no scaling.
        const double gain = rms (out.voltages (output), 12000) / rms (out.voltages (input), 12000);
        EXPECT_GT (gain, c.minGain) << c.signalHz << " Hz";
        EXPECT_LT (gain, c.maxGain) << c.signalHz << " Hz";
        EXPECT_EQ (out.channelCounts (output).back(), 2);
    }
}
