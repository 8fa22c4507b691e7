// Chrome-current, velvet-choir and drift-ensemble: the swept delay and the LFO rate measured
// from the output of a rack, the depth limit, voice fades and renormalisation, the ensemble's
// voices, the wet polarity slew, RESET, the RATE CV, the stereo sides and the guards against
// bad numbers at every extreme.

#include "hosted/modulation/ModulationEffectsPool.h"
#include "support/EffectBench.h"
#include "support/EffectRig.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
using Bench = EffectBench<ModulationEffectsPool>;

enum Output
{
    leftOut,
    rightOut,
    wetLeft,
    wetRight,
    motion,
};
enum Input
{
    leftIn,
    rightIn,
    rateCvIn,
    depthCvIn,
    characterCvIn,
    mixCvIn,
    resetIn,
};

ModulationEffectSnapshot snapshotOf (Bench& bench)
{
    bench.endBlock();
    return bench.pool->readSnapshot (bench.moduleId);
}

// The sample index where a window's wet response is centred: the swept delay of the click that
// started it (the four-point read moves the centre by exactly the fractional delay).
double centreOf (const std::vector<float>& x, std::size_t begin, std::size_t end)
{
    double sum = 0.0, moment = 0.0;
    for (std::size_t i = begin; i < end; ++i)
    {
        sum += x[i];
        moment += x[i] * (double) (i - begin);
    }
    return moment / sum;
}

// Rate in Hz of a sampled sine-like curve from its first and last upward crossings of its middle.
double crossingRate (const std::vector<double>& curve, double secondsPerPoint)
{
    const auto [low, high] = std::minmax_element (curve.begin(), curve.end());
    const double middle = (*low + *high) / 2.0;
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t i = 1; i < curve.size(); ++i)
    {
        if (curve[i - 1] < middle && curve[i] >= middle)
        {
            const double at = (double) (i - 1) + (middle - curve[i - 1]) / (curve[i] - curve[i - 1]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    return crossings < 2 ? 0.0 : (crossings - 1) / ((last - first) * secondsPerPoint);
}
} // namespace

// A click every 25 ms into a one-voice setting of each effect in a rack; the centre of each
// click's wet response is the swept delay at that moment. Its extremes are d +- E and it
// repeats at the LFO rate, which a RATE CV of +5 V doubles; MOTION runs at the same rate.
TEST (ModulationEffects, SweptDelayAndRateMeasuredFromTheOutput)
{
    struct Case
    {
        ModuleType type;
        std::vector<std::pair<const char*, float>> settings;
        float rateCv;
        double minDelayMs, maxDelayMs, rateHz;
    };
    const Case cases[] = {
        { ModuleType::chromeCurrent,
          { { "rate", 1.0f }, { "delay", 8.0f }, { "depth", 1.0f }, { "feedback", 0.0f }, { "mix", 1.0f } },
          0.0f, 8.0 - 7.6, 8.0 + 7.6, 1.0 },
        { ModuleType::chromeCurrent,
          { { "rate", 1.0f }, { "delay", 2.0f }, { "depth", 0.5f }, { "feedback", 0.0f }, { "mix", 1.0f } },
          5.0f, 2.0 - 0.95, 2.0 + 0.95, 2.0 },
        { ModuleType::velvetChoir,
          { { "rate", 1.5f }, { "voices", 1.0f }, { "feedback", 0.0f }, { "wander", 0.0f }, { "tone", 18000.0f },
            { "width", 1.0f }, { "mix", 1.0f } },
          0.0f, 12.0 - 2.5, 12.0 + 2.5, 1.5 },
        { ModuleType::driftEnsemble,
          { { "rate", 1.0f }, { "ensemble", 0.0f }, { "wander", 0.0f }, { "shape", 0.0f }, { "tone", 18000.0f } },
          0.0f, 8.0 - 3.0, 8.0 + 3.0, 1.0 },
    };
    constexpr double rate = 48000.0;
    constexpr std::int64_t spacing = 1200;
    constexpr int clicks = 100;

    for (const auto& c : cases)
    {
        const auto name = getModuleDescriptor (c.type).id;
        EffectRig effect (c.type, rate, 3);
        for (const auto& [id, value] : c.settings)
            effect.set (id, value);
        effect.source.set (rateCvIn, c.rateCv);
        effect.rig.apply();

        std::vector<float> wet, motionOut;
        for (int k = 0; k < clicks; ++k)
        {
            effect.source.set (leftIn, 1.0f);
            auto first = effect.rig.renderSamples (1);
            effect.source.set (leftIn, 0.0f);
            auto rest = effect.rig.renderSamples (spacing - 1);
            for (auto* r : { &first, &rest })
            {
                const auto w = r->voltages (effect.outputs[wetLeft]);
                const auto m = r->voltages (effect.outputs[motion]);
                wet.insert (wet.end(), w.begin(), w.end());
                motionOut.insert (motionOut.end(), m.begin(), m.end());
            }
        }

        std::vector<double> delayMs;
        for (int k = 0; k < clicks; ++k)
            delayMs.push_back (centreOf (wet, (size_t) (k * spacing), (size_t) ((k + 1) * spacing)) / rate * 1000.0);
        const auto [low, high] = std::minmax_element (delayMs.begin(), delayMs.end());
        // A click every 25 ms samples the extremes within 0.3 % of the swing.
        const double tolerance = 0.004 * (c.maxDelayMs - c.minDelayMs) + 0.02;
        EXPECT_NEAR (*low, c.minDelayMs, tolerance) << name;
        EXPECT_NEAR (*high, c.maxDelayMs, tolerance) << name;
        EXPECT_NEAR (crossingRate (delayMs, spacing / rate), c.rateHz, 0.01 * c.rateHz) << name;
        EXPECT_NEAR (zeroCrossingFrequency (motionOut, rate), c.rateHz, 0.02 * c.rateHz) << name;
        EXPECT_NEAR (peak (motionOut), 5.0f, 0.01f) << name;
    }
}

TEST (ModulationEffects, TheMinimumDelayLimitsChromeCurrentsDepth)
{
    Bench chrome (ModuleType::chromeCurrent, 48000.0);
    chrome.set ("delay", 0.25f).set ("depth", 1.0f).set ("rate", 2.0f);
    chrome.run (1);
    auto s = snapshotOf (chrome);
    EXPECT_EQ (s.flags & 32u, 32u); // q = 0.2375 ms, but E = 0.2 ms

    // Over a whole sweep the voice delay stays within 0.25 +- 0.2 ms.
    float low = 1e9f, high = 0.0f;
    for (int i = 0; i < 24000; ++i)
    {
        chrome.run (1);
        s = snapshotOf (chrome);
        low = std::min (low, s.values[1]);
        high = std::max (high, s.values[1]);
    }
    EXPECT_NEAR (low, 0.05f, 0.002f);
    EXPECT_NEAR (high, 0.45f, 0.002f);

    chrome.set ("depth", 0.5f);
    chrome.run (1000);
    EXPECT_EQ (snapshotOf (chrome).flags & 32u, 0u);
}

// VOICES from 4 to 2: the weight sum slides from 4 to 2 in 10 ms and the wet level of a steady
// input stays where it was, as the voices are renormalised by their sum.
TEST (ModulationEffects, VelvetChoirVoicesFadeAndTheWetLevelIsRenormalised)
{
    Bench velvet (ModuleType::velvetChoir, 48000.0);
    velvet.set ("feedback", 0.0f);
    velvet.inputs.inputs[leftIn] = 1.0f;
    velvet.run (4800);
    EXPECT_NEAR (snapshotOf (velvet).values[3], 4.0f, 1e-6f);

    velvet.set ("voices", 2.0f);
    const auto fading = velvet.run (240);
    EXPECT_NEAR (snapshotOf (velvet).values[3], 3.0f, 0.01f);
    const auto rest = velvet.run (480);
    EXPECT_NEAR (snapshotOf (velvet).values[3], 2.0f, 1e-6f);
    for (const auto* out : { &fading, &rest })
        for (float v : (*out)[wetLeft])
            ASSERT_NEAR (v, 1.0f, 1e-4f);
}

// With ENSEMBLE 0 one voice reads the line and nothing feeds back: a click comes out once.
// ENSEMBLE 1 adds the two other heads, each at half weight, a third of a cycle apart.
TEST (ModulationEffects, DriftEnsembleFromVibratoToThreeHeads)
{
    auto responseClusters = [] (float ensemble)
    {
        Bench drift (ModuleType::driftEnsemble, 48000.0);
        drift.set ("ensemble", ensemble).set ("wander", 0.0f).set ("depth", 6.0f).set ("delay", 10.0f);
        drift.set ("rate", 0.05f).set ("tone", 18000.0f);
        const auto out = drift.run (4800, [] (std::int64_t i, EffectInputs& in) { in.inputs[leftIn] = i == 0 ? 1.0f : 0.0f; });
        std::vector<double> sums;
        double sum = 0.0;
        int quiet = 0;
        for (float v : out[wetLeft])
        {
            if (std::fabs (v) > 1e-6f)
            {
                sum += v;
                quiet = 0;
            }
            else if (++quiet == 20 && sum != 0.0)
            {
                sums.push_back (sum);
                sum = 0.0;
            }
        }
        return sums;
    };
    // The sweep stretches each click by the Doppler factor 1 / (1 - dD/dt), about 0.2 % here.
    const auto vibrato = responseClusters (0.0f);
    ASSERT_EQ (vibrato.size(), 1u);
    EXPECT_NEAR (vibrato[0], 1.0, 4e-3);

    const auto ensemble = responseClusters (1.0f);
    ASSERT_EQ (ensemble.size(), 3u);
    double total = 0.0;
    for (double s : ensemble)
        total += s;
    EXPECT_NEAR (total, 1.0, 4e-3); // (1 + 0.5 + 0.5) / 2
    std::vector<double> sorted = ensemble;
    std::sort (sorted.begin(), sorted.end());
    EXPECT_NEAR (sorted[0], 0.25, 2e-3);
    EXPECT_NEAR (sorted[1], 0.25, 2e-3);
    EXPECT_NEAR (sorted[2], 0.5, 2e-3);
}

TEST (ModulationEffects, ChromeCurrentsFeedbackSignAndPolaritySlew)
{
    // Negative feedback alternates the sign of the repeats.
    Bench chrome (ModuleType::chromeCurrent, 48000.0);
    chrome.set ("feedback", -0.8f).set ("depth", 0.0f).set ("delay", 2.0f).set ("tone", 18000.0f).set ("lowCut", 20.0f);
    const auto out = chrome.run (480, [] (std::int64_t i, EffectInputs& in) { in.inputs[leftIn] = i == 0 ? 1.0f : 0.0f; });
    auto around = [&] (int centre)
    {
        double sum = 0.0;
        for (int i = centre - 20; i < centre + 20; ++i)
            sum += out[wetLeft][(size_t) i];
        return sum;
    };
    EXPECT_NEAR (around (96), 1.0, 1e-3);
    EXPECT_LT (around (192), -0.6);
    EXPECT_GT (around (288), 0.4);

    // INVERT flips the wet signal over 10 ms and leaves the dry part alone.
    Bench flip (ModuleType::chromeCurrent, 48000.0);
    flip.set ("feedback", 0.0f).set ("depth", 0.0f).set ("mix", 0.5f);
    flip.inputs.inputs[leftIn] = 1.0f;
    flip.run (480);
    flip.set ("polarity", 1.0f);
    const auto turning = flip.run (600);
    EXPECT_NEAR (turning[wetLeft][0], 1.0f - 2.0f / 480.0f, 1e-4f);
    EXPECT_NEAR (turning[wetLeft][239], 0.0f, 1e-4f);
    EXPECT_NEAR (turning[wetLeft][479], -1.0f, 1e-4f);
    EXPECT_NEAR (turning[wetLeft][599], -1.0f, 1e-6f);
    for (std::size_t i = 0; i < 600; ++i)
        ASSERT_NEAR (turning[leftOut][i], 0.5f + 0.5f * turning[wetLeft][i], 1e-5f) << i;
}

TEST (ModulationEffects, ResetRestartsTheLfoAtZeroWhateverTheShape)
{
    for (float shape : { 0.0f, 0.3f, 1.0f })
    {
        Bench drift (ModuleType::driftEnsemble, 48000.0);
        drift.set ("shape", shape).set ("rate", 5.0f);
        const auto out = drift.run (2000, [] (std::int64_t i, EffectInputs& in) { in.inputs[resetIn] = i >= 1500 ? 5.0f : 0.0f; });
        EXPECT_GT (std::fabs (out[motion][1499]), 0.5f) << shape;
        EXPECT_EQ (out[motion][1500], 0.0f) << shape;
        EXPECT_GT (out[motion][1501], 0.0f) << shape; // rising again
        EXPECT_NEAR (snapshotOf (drift).values[12], 499 * 5.0 / 48000.0, 1e-6) << shape; // phase since the edge
    }
}

TEST (ModulationEffects, RateCvScalesTheRateWithinItsLimits)
{
    struct Case
    {
        float rate, rateCv, expected;
    };
    const Case cases[] = {
        { 0.32f, -10.0f, 0.08f }, { 0.32f, 5.0f, 0.64f }, { 0.02f, -10.0f, 0.005f }, { 8.0f, 20.0f, 20.0f },
    };
    for (const auto& c : cases)
    {
        Bench velvet (ModuleType::velvetChoir, 48000.0);
        velvet.set ("rate", c.rate);
        velvet.inputs.inputs[rateCvIn] = c.rateCv;
        velvet.run (1);
        EXPECT_NEAR (snapshotOf (velvet).values[0], c.expected, 1e-6f) << c.rate << " " << c.rateCv;
    }
}

// RIGHT unpatched feeds LEFT to both sides: with no stereo offset the sides are identical, unless
// drift-ensemble's wander, which differs per side, moves them apart.
TEST (ModulationEffects, UnpatchedRightAndNoStereoOffsetGiveIdenticalSides)
{
    struct Case
    {
        ModuleType type;
        float wander;
        bool identical;
    };
    const Case cases[] = {
        { ModuleType::chromeCurrent, 0.0f, true },
        { ModuleType::driftEnsemble, 0.0f, true },
        { ModuleType::driftEnsemble, 0.8f, false },
    };
    for (const auto& c : cases)
    {
        Bench bench (c.type, 48000.0);
        bench.set ("stereo", 0.0f).set ("rate", 3.0f);
        if (c.type == ModuleType::driftEnsemble)
            bench.set ("wander", c.wander);
        std::mt19937 random (7);
        std::uniform_real_distribution<float> noise (-5.0f, 5.0f);
        bench.inputs.inputs[rightIn] = 3.0f; // ignored while unpatched
        const auto out = bench.run (9600, [&] (std::int64_t, EffectInputs& in) { in.inputs[leftIn] = noise (random); });
        double difference = 0.0;
        for (std::size_t i = 0; i < out[wetLeft].size(); ++i)
            difference = std::max (difference, (double) std::fabs (out[wetLeft][i] - out[wetRight][i]));
        if (c.identical)
            EXPECT_EQ (difference, 0.0) << (int) c.type;
        else
            EXPECT_GT (difference, 0.1) << (int) c.type;
    }
}

// Every type at every corner of its parameters, with bad, huge and tiny inputs and full-scale CVs
// at low and high rates: every output finite, normal and within +-20 V.
TEST (ModulationEffects, NoBadNumbersAtAnySetting)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1e30f,
                          1e-40f, 20.0f, -20.0f, 0.0f };
    for (auto type : { ModuleType::chromeCurrent, ModuleType::velvetChoir, ModuleType::driftEnsemble })
    {
        for (double rate : { 8000.0, 384000.0 })
        {
            for (int corner = 0; corner < 3; ++corner)
            {
                Bench bench (type, rate);
                const auto& list = getModuleDescriptor (type).parameters;
                for (std::size_t p = 0; p < list.size(); ++p)
                    bench.parameters[p] = corner == 0 ? list[p].minimum : corner == 1 ? list[p].maximum
                                                                     : (p % 2 == 0 ? list[p].maximum : list[p].minimum);
                bench.inputs.rightPatched = true;
                std::mt19937 random ((unsigned) corner);
                std::uniform_int_distribution<int> pick (0, (int) std::size (bad) - 1);
                const auto out = bench.run (6000,
                                            [&] (std::int64_t i, EffectInputs& in)
                                            {
                                                for (auto& v : in.inputs)
                                                    v = i % 1000 < 500 ? bad[pick (random)] : (i % 2 ? 20.0f : -20.0f);
                                            });
                for (std::size_t o = 0; o < out.size(); ++o)
                    for (float v : out[o])
                        ASSERT_TRUE (! isBadSample (v) && std::fabs (v) <= 20.0f)
                            << (int) type << " rate " << rate << " corner " << corner << " output " << o << " " << v;
                for (float v : snapshotOf (bench).values)
                    ASSERT_TRUE (std::isfinite (v)) << (int) type;
            }
        }
    }
}
