// Echo-atlas: head times and weights from its impulse response, feedback level and growth up to
// the line clamp, clock-synced time, the tape glide, the hold loop and CLEAR.

#include "hosted/delay/DelayEffectsPool.h"
#include "support/EffectBench.h"
#include "support/EffectRig.h"
#include "support/ImpulseResponse.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
using Bench = EffectBench<DelayEffectsPool>;

enum Output
{
    left,
    right,
    wetLeft,
    wetRight,
    head1,
};
enum Input
{
    leftIn,
    rightIn,
    timeCvIn,
    feedbackCvIn,
    mixCvIn,
    clockIn,
    freezeIn,
    clearIn,
};

float sine (std::int64_t i, double hz, double rate, float volts = 1.0f)
{
    return volts * (float) std::sin (2.0 * std::numbers::pi * hz * (double) i / rate);
}

// The sum of x over [centre - half, centre + half], and whether its largest sample is at centre.
double sumAround (const std::vector<float>& x, int centre, int half = 2)
{
    double sum = 0.0;
    for (int i = centre - half; i <= centre + half; ++i)
        sum += x[(size_t) i];
    return sum;
}

int peakIndex (const std::vector<float>& x, std::size_t begin, std::size_t end)
{
    std::size_t best = begin;
    for (std::size_t i = begin; i < end; ++i)
        if (std::fabs (x[i]) > std::fabs (x[best]))
            best = i;
    return (int) best;
}

DelayEffectSnapshot snapshotOf (Bench& bench)
{
    bench.endBlock();
    return bench.pool->readSnapshot (bench.moduleId);
}
} // namespace

TEST (EchoAtlasHeads, ImpulseResponseShowsFourHeadsAtTheirTimesAndWeights)
{
    EffectRig echo (ModuleType::echoAtlas, 48000.0, 1);
    echo.set ("feedback", 0.0f);
    echo.set ("drive", 0.0f);
    echo.set ("wow", 0.0f);
    echo.set ("time", 0.1f);
    echo.set ("mix", 1.0f);
    const auto h = renderImpulseResponses (echo.rig, echo.source, 0, echo.outputs, 1.0f, 5000);

    // Spacing 0.3 puts the heads at 0.25, 0.4625, 0.7125 and 1 of 4,800 samples. The levels
    // 0.7, 0.4, 0.3, 0.55 share 1.25 / 1.95; heads 1 and 3 lean left (0.85 vs 0.35).
    const int delays[4] = { 1200, 2220, 3420, 4800 };
    const double levels[4] = { 0.7, 0.4, 0.3, 0.55 };
    double wetTotal = 0.0;
    for (int j = 0; j < 4; ++j)
    {
        const double share = levels[j] * 1.25 / 1.95;
        const double leftLean = (j % 2 == 0) ? 0.85 : 0.35, rightLean = (j % 2 == 0) ? 0.35 : 0.85;
        const int d = delays[j];
        EXPECT_EQ (peakIndex (h[wetLeft], (size_t) d - 50, (size_t) d + 50), d) << "head " << j + 1;
        EXPECT_NEAR (sumAround (h[wetLeft], d), share * leftLean, 1e-4) << "head " << j + 1;
        EXPECT_NEAR (sumAround (h[wetRight], d), share * rightLean, 1e-4) << "head " << j + 1;
        // HEAD n is the mono sum of its two sides at its own level, whatever the other heads do.
        EXPECT_NEAR (sumAround (h[head1 + j], d), levels[j], 1e-4) << "head " << j + 1;
        EXPECT_NEAR (rms (h[head1 + j]) * std::sqrt (5000.0), levels[j], 1e-3) << "head " << j + 1;
        wetTotal += share * leftLean;
    }
    // Nothing else reaches the wet output, and the dry path is gone at mix 1.
    double sum = 0.0;
    for (float x : h[wetLeft])
        sum += x;
    EXPECT_NEAR (sum, wetTotal, 1e-4);
    EXPECT_EQ (h[left][0], 0.0f);
}

TEST (EchoAtlasFeedback, EachPassScalesByFeedbackThroughTheTone)
{
    EffectRig echo (ModuleType::echoAtlas, 48000.0, 1);
    echo.set ("time", 0.05f);
    echo.set ("wow", 0.0f);
    echo.set ("drive", 0.0f);
    echo.set ("crossfeed", 0.0f);
    echo.set ("tone", 18000.0f);
    echo.set ("feedback", 0.5f);
    const auto h = renderImpulseResponses (echo.rig, echo.source, 0, echo.outputs, 1.0f, 7300);

    // HEAD 4 reads the full time: the impulse at 2,400 samples, its first recirculation at
    // 4,800 shaped by the one-pole tone filter (gain 1 - exp(-2 pi 18 k / 48 k) on its first sample).
    const auto& head4 = h[head1 + 3];
    const double first = head4[2400], second = head4[(size_t) peakIndex (head4, 4700, 4900)];
    EXPECT_EQ (peakIndex (head4, 4700, 4900), 4800);
    const double toneGain = 1.0 - std::exp (-2.0 * std::numbers::pi * 18000.0 / 48000.0);
    EXPECT_NEAR (second / first, 0.5 * toneGain, 0.01);
    const double third = head4[(size_t) peakIndex (head4, 7100, 7300)];
    EXPECT_LT (third / second, 0.5);
}

TEST (EchoAtlasFeedback, AboveOneGrowsUntilTheLineClamps)
{
    Bench echo (ModuleType::echoAtlas, 48000.0);
    echo.set ("time", 0.02f).set ("feedback", 1.05f).set ("drive", 0.0f).set ("wow", 0.0f).set ("tone", 18000.0f);
    const auto out = echo.run (48000 * 3, [] (std::int64_t i, EffectInputs& in)
                               { in.inputs[leftIn] = i < 960 ? sine (i, 1000.0, 48000.0) : 0.0f; });
    const auto& head4 = out[head1 + 3]; // the full-time tap at level 0.55
    EXPECT_LT (peak (head4, 960, 1920), 0.6f);
    EXPECT_GT (peak (head4, 48000 * 5 / 2), 0.55f * 11.5f);
    EXPECT_LE (peak (head4, 48000 * 5 / 2), 0.55f * 12.0f + 1e-4f);
    for (auto& output : out)
        for (float x : output)
            ASSERT_FALSE (isBadSample (x));
    EXPECT_NE (snapshotOf (echo).flags & effectOverloadFlag, 0u);
}

TEST (EchoAtlasClock, EdgesSetTheTimeWithTheDivision)
{
    struct Case
    {
        const char* name;
        double periodSeconds;
        float division;
        float expectedTime;
        std::uint32_t flags; // 2 clocked, 32 clamped
    };
    const Case cases[] = {
        { "0.5 s at 1", 0.5, 2.0f, 0.5f, 2 },
        { "0.5 s at 1/4", 0.5, 0.0f, 0.125f, 2 },
        { "0.5 s at 3/2", 0.5, 3.0f, 0.75f, 2 },
        { "0.5 s at 8 clamps to 2 s", 0.5, 7.0f, 2.0f, 2 | 32 },
        { "5 ms edges are ignored", 0.005, 2.0f, 0.375f, 0 },
    };
    const double rate = 8000.0;
    for (auto& c : cases)
    {
        Bench echo (ModuleType::echoAtlas, rate);
        echo.set ("clockDivision", c.division);
        const auto period = (std::int64_t) std::llround (c.periodSeconds * rate);
        auto clock = [period] (std::int64_t i, EffectInputs& in)
        { in.inputs[clockIn] = (i % period) < 10 ? 5.0f : 0.0f; };
        echo.run ((std::int64_t) (4.5 * rate), clock);
        const auto s = snapshotOf (echo);
        EXPECT_NEAR (s.values[0], c.expectedTime, 1e-3) << c.name;
        EXPECT_EQ (s.flags & (2 | 32), c.flags) << c.name;
        if (c.flags & 2)
        {
            EXPECT_NEAR (s.values[10], 60.0 / c.periodSeconds, 0.01) << c.name; // tempo in BPM
        }
    }

    // Eight seconds after its last edge the clock is forgotten and the knob's time returns.
    Bench echo (ModuleType::echoAtlas, rate);
    echo.run (3 * 4000, [] (std::int64_t i, EffectInputs& in) { in.inputs[clockIn] = (i % 4000) < 10 ? 5.0f : 0.0f; });
    EXPECT_NE (snapshotOf (echo).flags & 2, 0u);
    // The last edge was 0.5 s ago.
    echo.run ((std::int64_t) (7.4 * rate), [] (std::int64_t, EffectInputs& in) { in.inputs[clockIn] = 0.0f; });
    EXPECT_NE (snapshotOf (echo).flags & 2, 0u);
    echo.run ((std::int64_t) (0.5 * rate));
    const auto s = snapshotOf (echo);
    EXPECT_EQ (s.flags & 2, 0u);
    EXPECT_NEAR (s.values[0], 0.375f, 1e-3);
}

TEST (EchoAtlasTime, GlidesAtOneSecondPerSecond)
{
    const double rate = 8000.0;
    Bench echo (ModuleType::echoAtlas, rate);
    echo.run (100);
    echo.set ("time", 1.0f);
    // The glide trails the 8 ms knob ramp by a few milliseconds.
    echo.run ((std::int64_t) (0.3 * rate));
    EXPECT_NEAR (snapshotOf (echo).values[0], 0.675f, 0.006f);
    echo.run ((std::int64_t) (0.3 * rate));
    EXPECT_NEAR (snapshotOf (echo).values[0], 0.975f, 0.006f);
    echo.run ((std::int64_t) (0.1 * rate));
    EXPECT_FLOAT_EQ (snapshotOf (echo).values[0], 1.0f);
}

TEST (EchoAtlasHold, CapturesWhatWasRecordedSinceTheLastClear)
{
    // At 12,800 Hz the 5 ms fade takes exactly 64 steps of 1/64: a CLEAR edge at sample E
    // empties the lines at E + 63, and the hold lines record again from that sample on.
    const double rate = 12800.0;
    struct Case
    {
        const char* name;
        std::int64_t freezeAfterEdge;
        double loopSamples;
    };
    const Case cases[] = {
        { "0.1 s after the edge", 1280, 1280 - 63 },
        { "right after the lines were emptied", 64, 4 },
        { "long after: one delay time", 12800, 0.375 * rate },
    };
    for (auto& c : cases)
    {
        Bench echo (ModuleType::echoAtlas, rate);
        const std::int64_t edge = 6400;
        echo.run (edge + c.freezeAfterEdge + 10,
                  [&] (std::int64_t i, EffectInputs& in)
                  {
                      in.inputs[leftIn] = sine (i, 220.0, rate);
                      in.inputs[clearIn] = (i >= edge && i < edge + 5) ? 5.0f : 0.0f;
                      in.inputs[freezeIn] = i >= edge + c.freezeAfterEdge ? 5.0f : 0.0f;
                  });
        const auto s = snapshotOf (echo);
        EXPECT_NE (s.flags & 1, 0u) << c.name;
        EXPECT_NEAR (s.values[0] * rate, c.loopSamples, 0.01) << c.name;
    }
}

TEST (EchoAtlasHold, LoopsUnderTheHeadsWhileTheLiveLinesGoQuiet)
{
    const double rate = 12800.0;
    Bench echo (ModuleType::echoAtlas, rate);
    echo.set ("feedback", 0.0f).set ("wow", 0.0f).set ("mix", 1.0f);
    const auto before =
        echo.run (6400, [&] (std::int64_t i, EffectInputs& in) { in.inputs[leftIn] = sine (i, 300.0, rate); });
    echo.set ("freeze", 1.0f);
    // The input stops with the hold: only the loop can keep the wet output going.
    const auto held = echo.run (25600, [] (std::int64_t, EffectInputs& in) { in.inputs[leftIn] = 0.0f; });
    // The loop is one delay time (4,800 samples) long: it repeats exactly.
    const double beforeLevel = rms (before[wetLeft], 4800);
    EXPECT_GT (rms (held[wetLeft], 9600, 14400), 0.5 * beforeLevel);
    EXPECT_NEAR (rms (held[wetLeft], 9600, 14400), rms (held[wetLeft], 19200, 24000), 1e-4 * beforeLevel);
    EXPECT_NEAR (snapshotOf (echo).values[13], 1.0f, 1e-6); // holdFade

    // Released, the heads fade back to the live lines, which recorded only silence meanwhile.
    echo.set ("freeze", 0.0f);
    const auto released = echo.run (2560);
    EXPECT_EQ (peak (released[wetLeft], 256), 0.0f);
}

TEST (EchoAtlasInputs, AnUnpatchedRightTakesTheLeftInput)
{
    // rightVolts < 0: the right input carries the left signal.
    auto render = [] (bool rightPatched, float rightVolts)
    {
        Bench echo (ModuleType::echoAtlas, 8000.0);
        return echo.run (8000,
                         [=] (std::int64_t i, EffectInputs& in)
                         {
                             in.rightPatched = rightPatched;
                             in.inputs[leftIn] = sine (i, 200.0, 8000.0);
                             in.inputs[rightIn] = rightVolts < 0.0f ? in.inputs[leftIn] : rightVolts;
                         });
    };
    const auto unpatched = render (false, 7.0f);
    EXPECT_EQ (unpatched, render (true, -1.0f));
    EXPECT_NE (unpatched, render (true, 7.0f)); // patched, the right input is heard
}

TEST (EchoAtlasClear, SilencesTheTailWithinTenMilliseconds)
{
    const double rate = 48000.0;
    Bench echo (ModuleType::echoAtlas, rate);
    echo.set ("feedback", 1.05f).set ("mix", 1.0f);
    echo.run (48000, [&] (std::int64_t i, EffectInputs& in) { in.inputs[leftIn] = sine (i, 440.0, rate, 3.0f); });
    const auto cleared = echo.run (48000,
                                   [] (std::int64_t i, EffectInputs& in)
                                   {
                                       in.inputs[leftIn] = 0.0f;
                                       in.inputs[clearIn] = (i % 48000) < 100 ? 5.0f : 0.0f;
                                   });
    EXPECT_GT (peak (cleared[wetLeft], 0, 100), 1.0f);
    EXPECT_EQ (peak (cleared[wetLeft], 240), 0.0f); // fade out, emptied, silence fades back in
    for (auto& output : cleared)
        for (float x : output)
            ASSERT_FALSE (isBadSample (x));
}
