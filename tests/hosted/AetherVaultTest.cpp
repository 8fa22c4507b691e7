// Aether-vault: decay time measured against its setting, the lossless freeze that shuts the
// input off, the pre-delay's fractional blend, and the displayed values of its CVs and clamps.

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

// Checks the aether-vault reverb by feeding impulses, noise or control voltages and examining its
// wet outputs, its snapshot and, in one test, its line gains. Most tests drive a Bench sample by
// sample through an input callback; the decay test uses an EffectRig and the line test the bare
// processor. The freeze tests rely on repeatability: two benches given the same seeds and settings
// must agree exactly, so that a difference can only come from the one thing changed. Enumerators
// serve as output and input indices, so their order has to match the module's.
enum Output
{
    left,
    right,
    wetLeft,
    wetRight,
};
enum Input
{
    leftIn,
    rightIn,
    sizeCvIn,
    decayCvIn,
    mixCvIn,
    freezeIn,
    clearIn,
};

// Ends the block before reading, because that is when the samples just run reach the snapshot.
DelayEffectSnapshot snapshotOf (Bench& bench)
{
    bench.endBlock();
    return bench.pool->readSnapshot (bench.moduleId);
}

// x through a two-pole Butterworth low-pass or high-pass (bilinear transform).
std::vector<double> filtered (const std::vector<double>& x, double cutoffHz, double rate, bool highPass)
{
    // The tangent corrects the frequency warping of the bilinear transform, so the cutoff lands
    // where asked; it must lie below half the rate. For 1000 Hz at 24 kHz, k is about 0.132.
    const double k = std::tan (std::numbers::pi * cutoffHz / rate), q = std::sqrt (0.5);
    const double norm = 1.0 / (1.0 + k / q + k * k);
    // The third feed-forward coefficient equals b0 in both shapes, which is why the loop
    // multiplies x2 by b0. The high-pass set sums to zero and so blocks a constant input.
    const double b0 = highPass ? norm : k * k * norm, b1 = highPass ? -2.0 * b0 : 2.0 * b0;
    const double a1 = 2.0 * (k * k - 1.0) * norm, a2 = (1.0 - k / q + k * k) * norm;
    std::vector<double> y (x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        y[i] = b0 * x[i] + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x[i];
        y2 = y1;
        y1 = y[i];
    }
    return y;
}

// The 300 Hz to 1 kHz band of a response.
std::vector<double> midBand (const std::vector<float>& x, double rate)
{
    return filtered (filtered ({ x.begin(), x.end() }, 300.0, rate, true), 1000.0, rate, false);
}

// Reverberation time from the backward-integrated energy of both channels: the slope between
// -5 and -25 dB, extended to 60 dB.
double measuredRt60 (const std::vector<double>& a, const std::vector<double>& b, double rate)
{
    // decay[i] becomes the energy from sample i to the end. This sum never rises with i, so the
    // level crossings below are unambiguous, unlike those of the raw response. Both channels need
    // the same length and some energy.
    std::vector<double> decay (a.size());
    double sum = 0.0;
    for (std::size_t i = a.size(); i-- > 0;)
    {
        sum += a[i] * a[i] + b[i] * b[i];
        decay[i] = sum;
    }
    const double total = decay[0];
    std::size_t at5 = 0, at25 = 0;
    for (std::size_t i = 0; i < decay.size(); ++i)
    {
        const double db = 10.0 * std::log10 (decay[i] / total);
        // 0 can stand for "not found yet" because decay[0] is the total itself, at 0 dB, and never
        // a crossing.
        if (at5 == 0 && db <= -5.0)
            at5 = i;
        if (db <= -25.0)
        {
            at25 = i;
            break;
        }
    }
    // Three times the time taken by the 20 dB drop: 16000 samples between the crossings at 24 kHz
    // are 0.667 s and give 2 s.
    return 60.0 / 20.0 * (double) (at25 - at5) / rate;
}

// The callback's copies share one generator through the pointer, so copying does not restart the
// sequence, while an equal seed repeats it. The right value is drawn even when unpatched, which
// keeps the left sequence the same in mono and stereo.
std::function<void (std::int64_t, EffectInputs&)> noise (std::uint32_t seed, float volts, bool stereo = false)
{
    auto random = std::make_shared<std::mt19937> (seed);
    return [=] (std::int64_t, EffectInputs& in)
    {
        std::uniform_real_distribution<float> value (-volts, volts);
        in.inputs[leftIn] = value (*random);
        in.inputs[rightIn] = value (*random);
        in.rightPatched = stereo;
    };
}

void silence (std::int64_t, EffectInputs& in)
{
    in.inputs[leftIn] = in.inputs[rightIn] = 0.0f;
}
} // namespace

// Each response lasts 0.75 of the decay time plus 0.2 s, 1.7 s for the 2 s setting. A 60 dB decay
// has then fallen by more than 45 dB, well past the -25 dB point. The expected ratio sits below 1
// for the extra losses.
TEST (AetherVaultDecay, ImpulseResponseDecaysAtTheSetTime)
{
    // At 24 kHz the damping cannot go above 10 kHz; between 300 Hz and 1 kHz it and a 20 Hz
    // low cut take about 1 dB per second on top of the set decay (some 6 % at 4 s).
    const double rate = 24000.0;
    for (float decaySeconds : { 0.6f, 2.0f, 4.0f })
    {
        EffectRig vault (ModuleType::aetherVault, rate, 1);
        vault.set ("decay", decaySeconds);
        vault.set ("mix", 1.0f);
        vault.set ("predelay", 0.0f);
        vault.set ("modDepth", 0.0f);
        vault.set ("lowCut", 20.0f);
        vault.set ("damping", 18000.0f);
        vault.listenTo (wetLeft, wetRight);
        const auto h = vault.hostImpulseResponse (1.0f, (std::int64_t) ((0.75 * decaySeconds + 0.2) * rate));
        EXPECT_NEAR (measuredRt60 (midBand (h.left, rate), midBand (h.right, rate), rate) / decaySeconds, 0.97, 0.04)
            << decaySeconds;
    }
}

TEST (AetherVaultFreeze, HoldsItsStateLosslesslyAndShutsTheInputOff)
{
    const double rate = 16000.0;
    // Both renders are identical up to the end of the fade, 240 samples at this rate, which the
    // 250-sample run covers.
    auto render = [&] (bool inputAfterFreeze)
    {
        Bench vault (ModuleType::aetherVault, rate);
        vault.set ("mix", 1.0f);
        vault.run ((std::int64_t) (0.4 * rate), noise (5, 1.0f));
        vault.set ("freeze", 1.0f);
        // The 15 ms fade takes the same input either way; afterwards only one of them keeps playing.
        vault.run (250, noise (6, 1.0f));
        return vault.run ((std::int64_t) (4.0 * rate), inputAfterFreeze ? noise (7, 1.0f) : silence);
    };
    const auto held = render (true);
    EXPECT_EQ (held[wetLeft], render (false)[wetLeft]);
    EXPECT_EQ (held[wetRight], render (false)[wetRight]);

    // Compares 0.5 to 1 s with 3.5 to 4 s after the fade. The floor on the early level matters,
    // since two silent outputs would pass the equality checks above.
    const auto early = rms (held[wetLeft], 8000, 16000), late = rms (held[wetLeft], 56000, 64000);
    EXPECT_GT (early, 0.05);
    EXPECT_NEAR (20.0 * std::log10 (late / early), 0.0, 0.5);
}

TEST (AetherVaultFreeze, ReleasedTheTailDecaysAgainToExactSilence)
{
    const double rate = 16000.0;
    Bench vault (ModuleType::aetherVault, rate);
    vault.set ("decay", 0.2f).set ("mix", 1.0f).set ("freeze", 1.0f);
    vault.run ((std::int64_t) (0.3 * rate), noise (3, 2.0f, true));
    vault.set ("freeze", 0.0f);
    const auto tail = vault.run ((std::int64_t) (5.0 * rate), silence);
    for (auto& output : tail)
        for (float x : output)
            ASSERT_FALSE (isBadSample (x));
    // Proves that there was a tail to decay; without it the exact zeros after 4 s could come from
    // an effect that never sounded.
    EXPECT_GT (peak (tail[wetLeft], 0, 800), 0.01f);
    EXPECT_EQ (peak (tail[wetLeft], (std::size_t) (4.0 * rate)), 0.0f);
    EXPECT_EQ (peak (tail[wetRight], (std::size_t) (4.0 * rate)), 0.0f);
}

TEST (AetherVaultPreDelay, BelowOneSampleBlendsTheCurrentAndPreviousInput)
{
    // 0.00001 s at 48 kHz is 0.48 samples: the response is 52 % of the undelayed one plus 48 %
    // of it a sample later.
    auto impulseResponse = [] (float predelay)
    {
        Bench vault (ModuleType::aetherVault, 48000.0);
        vault.set ("predelay", predelay).set ("modDepth", 0.0f).set ("mix", 1.0f);
        return vault.run (4800,
                          [] (std::int64_t i, EffectInputs& in) { in.inputs[leftIn] = i == 0 ? 1.0f : 0.0f; })[wetLeft];
    };
    const auto direct = impulseResponse (0.0f), blended = impulseResponse (0.00001f);
    const float scale = peak (direct);
    ASSERT_GT (scale, 0.0f);
    // Starts at 1 because the blend needs the sample before. The tolerance scales with the direct
    // response's peak.
    for (std::size_t n = 1; n < direct.size(); ++n)
        ASSERT_NEAR (blended[n], 0.52f * direct[n] + 0.48f * direct[n - 1], 1e-5f * scale) << n;
}

TEST (AetherVaultControls, DisplaysTheEffectiveValues)
{
    struct Case
    {
        const char* name;
        const char* parameter;
        float value;
        int input;
        float volts;
        int display;
        float expected;
    };
    // The decay rows fit a factor of 2^(V/5): -10 V gives 4.5 / 4 = 1.125 and +5 V gives 9, while
    // 0.5 / 4 = 0.125 meets the 0.2 s floor. Size is 1 + 5 * 0.08 = 1.4. Rows without a CV put 0 V
    // on the left input.
    const Case cases[] = {
        { "DECAY CV -10 V quarters the decay", "decay", 4.5f, decayCvIn, -10.0f, 2, 1.125f },
        { "DECAY CV +5 V doubles it", "decay", 4.5f, decayCvIn, 5.0f, 2, 9.0f },
        { "the decay clamps at 0.2 s", "decay", 0.5f, decayCvIn, -10.0f, 2, 0.2f },
        { "SIZE CV adds 0.08 per volt", "size", 1.0f, sizeCvIn, 5.0f, 1, 1.4f },
        { "MIX CV adds 0.1 per volt", "mix", 0.4f, mixCvIn, 3.0f, 8, 0.7f },
        { "damping is held to 0.42 of the rate", "damping", 18000.0f, leftIn, 0.0f, 3, 0.42f * 24000.0f },
        { "predelay in milliseconds", "predelay", 0.15f, leftIn, 0.0f, 0, 150.0f },
    };
    for (auto& c : cases)
    {
        Bench vault (ModuleType::aetherVault, 24000.0);
        vault.set (c.parameter, c.value);
        vault.run (1, [&] (std::int64_t, EffectInputs& in) { in.inputs[(size_t) c.input] = c.volts; });
        EXPECT_NEAR (snapshotOf (vault).values[(size_t) c.display], c.expected, 1e-3 * c.expected) << c.name;
    }
}

TEST (AetherVaultControls, SizeChangesWhileFrozenLeaveTheFrozenLengths)
{
    Bench vault (ModuleType::aetherVault, 16000.0);
    vault.set ("mix", 1.0f);
    vault.run (4000, noise (11, 1.0f));
    vault.set ("freeze", 1.0f);
    vault.run (400, silence);

    // Repeats the first bench step for step; the size set after the freeze is the one difference.
    Bench moved (ModuleType::aetherVault, 16000.0);
    moved.set ("mix", 1.0f);
    moved.run (4000, noise (11, 1.0f));
    moved.set ("freeze", 1.0f);
    moved.run (400, silence);
    moved.set ("size", 2.0f);

    EXPECT_EQ (vault.run (16000)[wetLeft], moved.run (16000)[wetLeft]);
    const auto s = snapshotOf (moved);
    EXPECT_EQ (s.flags & 1, 1u);
    EXPECT_FLOAT_EQ (s.values[1], 1.0f); // the frozen size
    // One sample after release is enough for the waiting size to take effect.
    moved.set ("freeze", 0.0f);
    moved.run (1);
    EXPECT_FLOAT_EQ (snapshotOf (moved).values[1], 2.0f);
}

// The two inputs carry different noise, so equal outputs must come from the width setting; the
// level check rules out equal silence.
TEST (AetherVaultControls, ZeroWidthGivesBothWetOutputsOneSignal)
{
    Bench vault (ModuleType::aetherVault, 16000.0);
    vault.set ("width", 0.0f);
    const auto out = vault.run (8000, noise (2, 1.0f, true));
    EXPECT_EQ (out[wetLeft], out[wetRight]);
    EXPECT_GT (rms (out[wetLeft]), 0.01);
}

TEST (AetherVaultLines, LoseSixtyDecibelsPerDecayTimeOfRecirculation)
{
    auto vault = std::make_unique<AetherVaultProcessor>();
    vault->setSampleRate (48000.0);
    vault->reset();
    std::array<float, 32> parameters{};
    const auto& list = getModuleDescriptor (ModuleType::aetherVault).parameters;
    for (std::size_t p = 0; p < list.size(); ++p)
        parameters[p] = list[p].defaultValue;
    vault->process (parameters, {}, 48000.0);
    // A line loses 60 dB per decay time, so its gain is 0.001 to the power of line seconds over
    // the 4.5 s default decay: about 0.956 for the first line and 0.904 for the longer last one.
    EXPECT_DOUBLE_EQ (vault->lineGain[0], std::pow (0.001, 0.029645833 / 4.5));
    EXPECT_DOUBLE_EQ (vault->lineGain[7], std::pow (0.001, 0.065895833 / 4.5));
}
