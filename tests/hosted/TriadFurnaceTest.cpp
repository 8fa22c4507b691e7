// Triad-furnace: dry and wet aligned through the 24-sample oversampling chain, the clean
// passband, the tilt CV on the band levels, the style crossfade, the band envelopes and the
// output clamp.

#include "hosted/delay/DelayEffectsPool.h"
#include "support/EffectBench.h"
#include "support/EffectRig.h"
#include "support/ImpulseResponse.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
using Bench = EffectBench<DelayEffectsPool>;

enum Output
{
    left,
    right,
    lowEnv,
    midEnv,
    highEnv,
};
enum Input
{
    leftIn,
    rightIn,
    driveCvIn,
    tiltCvIn,
    mixCvIn,
    levelCvIn,
};

DelayEffectSnapshot snapshotOf (Bench& bench)
{
    bench.endBlock();
    return bench.pool->readSnapshot (bench.moduleId);
}

// Drives 0, levels 0 dB, output 0 dB: the wet path is the input through the oversampling chain.
template <typename Target> void makeClean (Target& furnace)
{
    for (const char* drive : { "lowDrive", "midDrive", "highDrive" })
        furnace.set (drive, 0.0f);
    furnace.set ("output", 0.0f);
}

std::function<void (std::int64_t, EffectInputs&)> sineInput (double hz, double rate, float volts)
{
    return [=] (std::int64_t i, EffectInputs& in)
    { in.inputs[leftIn] = volts * (float) std::sin (2.0 * std::numbers::pi * hz * (double) i / rate); };
}
} // namespace

TEST (TriadFurnaceAlignment, DryAndWetBothArriveTwentyFourSamplesLate)
{
    for (float mix : { 0.0f, 0.5f, 1.0f })
    {
        EffectRig furnace (ModuleType::triadFurnace, 48000.0, 1);
        makeClean (furnace);
        furnace.set ("mix", mix);
        const auto h = renderImpulseResponses (furnace.rig, furnace.source, 0, { furnace.outputs[left] }, 1.0f, 200);
        std::size_t peakAt = 0;
        for (std::size_t i = 0; i < h[0].size(); ++i)
            if (std::fabs (h[0][i]) > std::fabs (h[0][peakAt]))
                peakAt = i;
        EXPECT_EQ (peakAt, 24u) << mix;
        if (mix == 0.0f)
        {
            EXPECT_EQ (h[0][24], 1.0f);
        }
    }
}

TEST (TriadFurnaceAlignment, CleanWetPathPassesTheInputUnchangedInTheBand)
{
    // Mix only balances two aligned copies: the wet sine matches the dry one sample by sample.
    struct Case
    {
        double hz;
        float tolerance; // of the 2 V amplitude
    };
    const Case cases[] = { { 1000.0, 0.03f }, { 5000.0, 0.005f }, { 12000.0, 0.01f }, { 16000.0, 0.05f } };
    const double rate = 48000.0;
    for (auto& c : cases)
    {
        auto render = [&] (float mix)
        {
            Bench furnace (ModuleType::triadFurnace, rate);
            makeClean (furnace);
            furnace.set ("mix", mix);
            return furnace.run (9600, sineInput (c.hz, rate, 2.0f))[left];
        };
        const auto dry = render (0.0f), wet = render (1.0f);
        float worst = 0.0f;
        for (std::size_t i = 4800; i < dry.size(); ++i)
            worst = std::max (worst, std::fabs (wet[i] - dry[i]));
        EXPECT_LT (worst, c.tolerance * 2.0f) << c.hz << " Hz";
    }
}

TEST (TriadFurnaceBands, TiltMovesTheLowAndHighBandsSixDecibelsAtFourVolts)
{
    // The envelopes report each band's level after its gain, so their ratios show the gains.
    auto envelopes = [] (float tiltVolts)
    {
        Bench furnace (ModuleType::triadFurnace, 48000.0);
        makeClean (furnace);
        auto random = std::make_shared<std::mt19937> (9);
        const auto out = furnace.run (4800,
                                      [=] (std::int64_t, EffectInputs& in)
                                      {
                                          in.inputs[leftIn] =
                                              std::uniform_real_distribution<float> (-1.0f, 1.0f) (*random);
                                          in.inputs[tiltCvIn] = tiltVolts;
                                      });
        return std::array<float, 3>{ out[lowEnv].back(), out[midEnv].back(), out[highEnv].back() };
    };
    const auto flat = envelopes (0.0f), tilted = envelopes (4.0f);
    const double expected[3] = { std::pow (10.0, -6.0 / 20.0), 1.0, std::pow (10.0, 6.0 / 20.0) };
    for (int b = 0; b < 3; ++b)
    {
        ASSERT_GT (flat[(size_t) b], 0.01f) << b;
        EXPECT_NEAR (tilted[(size_t) b] / flat[(size_t) b], expected[b], 1e-3) << b;
    }
}

TEST (TriadFurnaceBands, EnvelopesStayWithinZeroToTenVolts)
{
    Bench furnace (ModuleType::triadFurnace, 48000.0);
    furnace.set ("lowLevel", 12.0f).set ("lowDrive", 0.0f);
    const auto out = furnace.run (9600, sineInput (60.0, 48000.0, 20.0f));
    for (int e : { lowEnv, midEnv, highEnv })
        for (float v : out[(size_t) e])
            ASSERT_TRUE (v >= 0.0f && v <= 10.0f) << v;
    EXPECT_EQ (peak (out[lowEnv]), 10.0f);
}

TEST (TriadFurnaceStyle, SwitchingCrossfadesTheShapersOverTenMilliseconds)
{
    const double rate = 48000.0;
    const std::int64_t switchAt = 4800;
    auto render = [&] (float from, float to)
    {
        Bench furnace (ModuleType::triadFurnace, rate);
        for (const char* drive : { "lowDrive", "midDrive", "highDrive" })
            furnace.set (drive, 0.8f);
        furnace.set ("mix", 1.0f).set ("style", from);
        auto first = furnace.run (switchAt, sineInput (150.0, rate, 4.0f))[left];
        furnace.set ("style", to);
        const auto second = furnace.run (9600, sineInput (150.0, rate, 4.0f))[left];
        first.insert (first.end(), second.begin(), second.end());
        return first;
    };
    const auto soft = render (0.0f, 0.0f), clip = render (2.0f, 2.0f), switched = render (0.0f, 2.0f);

    auto distance = [] (const std::vector<float>& a, const std::vector<float>& b, std::size_t from, std::size_t to)
    {
        double sum = 0.0;
        for (std::size_t i = from; i < to; ++i)
            sum += (a[i] - b[i]) * (a[i] - b[i]);
        return std::sqrt (sum / (double) (to - from));
    };
    const auto at = [&] (double ms) { return (std::size_t) (switchAt + 24 + (std::int64_t) (ms * rate / 1000.0)); };
    const double apart = distance (soft, clip, at (0), at (20));
    ASSERT_GT (apart, 0.05);
    EXPECT_EQ (distance (switched, soft, 0, (std::size_t) switchAt), 0.0);
    // Halfway through, the output is between the two shapers; after the fade (and the DC
    // blocker's memory of the old one) it is the new one.
    EXPECT_GT (distance (switched, soft, at (4), at (6)), 0.2 * apart);
    EXPECT_GT (distance (switched, clip, at (4), at (6)), 0.2 * apart);
    EXPECT_LT (distance (switched, clip, at (80), at (100)), 0.02 * apart);
}

TEST (TriadFurnaceLimits, TheHighSplitAndTheOutputAreHeldToTheirLimits)
{
    Bench slow (ModuleType::triadFurnace, 24000.0);
    slow.set ("highSplit", 12000.0f);
    slow.run (1);
    EXPECT_FLOAT_EQ (snapshotOf (slow).values[1], 10080.0f);

    // 10 V at +6 dB and mix 0 would be 20 V: the outputs clamp at 12 V and the status shows 4
    // until the next block starts.
    Bench loud (ModuleType::triadFurnace, 48000.0);
    loud.set ("output", 6.0f).set ("mix", 0.0f);
    const auto out = loud.run (200, [] (std::int64_t, EffectInputs& in) { in.inputs[leftIn] = 10.0f; });
    EXPECT_EQ (peak (out[left]), 12.0f);
    EXPECT_EQ (peak (out[right]), 12.0f);
    auto s = snapshotOf (loud);
    EXPECT_EQ (s.flags & effectOverloadFlag, effectOverloadFlag);
    EXPECT_FLOAT_EQ (s.values[11], 12.0f); // the block's output peak
    // The dry delay still holds 24 samples of 10 V.
    loud.run (40, [] (std::int64_t, EffectInputs& in) { in.inputs[leftIn] = 0.0f; });
    loud.endBlock();
    loud.run (10);
    s = snapshotOf (loud);
    EXPECT_EQ (s.flags & effectOverloadFlag, 0u);
}
