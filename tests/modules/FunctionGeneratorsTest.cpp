// Function generators rendered through the rig: rise, fall and segment timing in samples, end
// pulses, levels and logic outputs, gated holds, loops, resets, fades of restarting contours,
// channel counts and readouts; and the window shapes the contour displays share.

#include "modules/FunctionGenerators.h"
#include "modules/dsp/GrainWindows.h"
#include "support/GateTiming.h"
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
// Samples per second for the rigs below. The expected positions come from it by multiplication:
// 0.1 s is 4800 samples, 1 ms is 48 and 1.5 ms is 72, so changing the rate means recomputing the
// sample counts written into the cases.
constexpr double rate = 48000.0;

// Renders and appends channel `channel` of every watched output to `traces` (one per watch).
void renderInto (Rig& rig, std::vector<std::vector<float>>& traces, std::int64_t samples, int channel = 0)
{
    // A recording holds just the samples of this call. Appending them makes trace indexes run on
    // from the first render, so a test can name sample 4000 even when several calls produced it.
    // The entries of `traces` must be in the same order as the calls to watch.
    auto recording = rig.renderSamples (samples);
    for (std::size_t w = 0; w < traces.size(); ++w)
    {
        const auto v = recording.voltages ((int) w, channel);
        traces[w].insert (traces[w].end(), v.begin(), v.end());
    }
}

// A one-sample 10 V trigger on the source's output, followed by `after` samples at 0 V.
void trigger (Rig& rig, TestSource& source, int output, std::vector<std::vector<float>>& traces, std::int64_t after)
{
    // The call adds 1 + `after` samples, and the trigger's own sample lands at the index that was
    // the trace's length before. Returning to 0 V lets a later call make a fresh rising edge.
    source.set (output, 10.0f);
    renderInto (rig, traces, 1);
    source.set (output, 0.0f);
    renderInto (rig, traces, after);
}

// The index returned counts from the start of the trace, not from `from`. When no sample qualifies
// the result is -1, which falls outside the sample ranges the tests expect and so fails them.
long firstAtOrAbove (const std::vector<float>& v, float level, std::size_t from = 0)
{
    for (std::size_t i = from; i < v.size(); ++i)
        if (v[i] >= level)
            return (long) i;
    return -1;
}

// Samples at rest satisfy a level of 0 as well, so a caller looking for the end of a fall must
// pass the position of the top as `from`.
long firstAtOrBelow (const std::vector<float>& v, float level, std::size_t from = 0)
{
    for (std::size_t i = from; i < v.size(); ++i)
        if (v[i] <= level)
            return (long) i;
    return -1;
}

// Compares neighbouring samples inside [from, to), so the step into sample `from` is left out.
// `to` may exceed the trace length, and a range of fewer than two samples gives 0. Tests compare
// the result with the steepest slope they expect, which turns a jump into a failure.
float largestStep (const std::vector<float>& v, std::size_t from, std::size_t to)
{
    float largest = 0.0f;
    for (std::size_t i = from + 1; i < std::min (to, v.size()); ++i)
        largest = std::max (largest, std::fabs (v[i] - v[i - 1]));
    return largest;
}
} // namespace

//==============================================================================
TEST (FunctionGeneratorsGrainWindows, ShapesTakeTheirTabledValues)
{
    struct Case
    {
        int shape;
        float x, expected;
    };
    // Shape 2 is lopsided: it is at one half 0.075 after the start but 0.15 before the end. The
    // rows for shape 7 fit 1 - (2x - 1)^4, which at x = 0.25 gives 1 - 0.0625 = 0.9375.
    const Case cases[] = {
        { 0, 0.25f, 0.5f },    { 0, 0.5f, 1.0f },  { 1, 0.5f, 1.0f },  { 1, 0.25f, 0.5f },    { 2, 0.075f, 0.5f },
        { 2, 0.5f, 1.0f },     { 2, 0.85f, 0.5f }, { 3, 0.25f, 1.0f }, { 3, 0.5f, 0.0f },     { 4, 0.0f, 0.0f },
        { 4, 0.3f, 0.7f },     { 4, 0.4f, 1.0f },  { 4, 0.99f, 0.0f }, { 4, 1.0f, 0.0f },     { 5, 0.5f, 0.5f },
        { 6, 0.25f, 0.075f },  { 6, 0.5f, 1.0f },  { 7, 0.5f, 1.0f },  { 7, 0.25f, 0.9375f }, { 7, 1.0f, 0.0f },
        { 9, 0.25f, 0.9375f }, // any other shape is shape 7
    };
    for (auto& c : cases)
        EXPECT_NEAR (grainWindowShape (c.x, c.shape), c.expected, 1.0e-5f) << "shape " << c.shape << " at " << c.x;
}

TEST (FunctionGeneratorsGrainWindows, GainBlendsWarpsAndBends)
{
    for (float phase : { 0.1f, 0.3f, 0.62f, 0.9f })
    {
        SCOPED_TRACE (phase);
        // A fractional shape number mixes its two neighbours linearly, so 2.5 takes half of shape
        // 2 and half of shape 3. A whole number, as in the next check, must give that shape
        // unmixed.
        EXPECT_NEAR (grainWindowGain (phase, 2.5f, 0.0f, 0.0f),
                     0.5f * (grainWindowShape (phase, 2) + grainWindowShape (phase, 3)), 1.0e-6f);
        EXPECT_NEAR (grainWindowGain (phase, 7.0f, 0.0f, 0.0f), grainWindowShape (phase, 7), 1.0e-6f);
        // Warp works on the phase before the window is looked up: +1 raises it to the 4th power
        // and delays the shape, while -1 takes the 4th root and brings it forward.
        EXPECT_NEAR (grainWindowGain (phase, 1.0f, 1.0f, 0.0f), grainWindowShape (std::pow (phase, 4.0f), 1), 1.0e-6f);
        EXPECT_NEAR (grainWindowGain (phase, 1.0f, -1.0f, 0.0f), grainWindowShape (std::pow (phase, 0.25f), 1),
                     1.0e-6f);
        // Bend works on the window's value, after the lookup. A bend of -1 gives the power 0.25
        // and a bend of 3 gives the power 4, not 4^3 = 64, so large bends are limited.
        EXPECT_NEAR (grainWindowGain (phase, 0.0f, 0.0f, -1.0f), std::pow (grainWindowShape (phase, 0), 0.25f),
                     1.0e-6f);
        EXPECT_NEAR (grainWindowGain (phase, 0.0f, 0.0f, 3.0f), std::pow (grainWindowShape (phase, 0), 4.0f), 1.0e-6f);
    }
    // Both end points and NaN count as outside. The bend of -1 makes this strict, because a 4th
    // root of a negative window value would be NaN instead of the exact 0 expected here.
    for (float outside : { -0.5f, 0.0f, 1.0f, 1.5f, std::nanf ("") })
        EXPECT_EQ (grainWindowGain (outside, 7.0f, 0.0f, -1.0f), 0.0f) << outside;
}

//==============================================================================
TEST (FunctionGeneratorsArcWeaver, TriggerModeRisesFallsAndEndsWithAPulse)
{
    struct Case
    {
        const char* name;
        float rise, fall, level, timeCvDepth, timeCv;
        long riseSamples, fallSamples;
    };
    // Time CV scales both times by 2^(depth x volts). Depth 1 at 1 V gives 2, so 0.05 s becomes
    // 4800 samples; depth -0.5 at 2 V gives 2^-1, so 0.1 s becomes 2400.
    const Case cases[] = {
        { "0.1 s rise, 0.2 s fall", 0.1f, 0.2f, 1.0f, 0.0f, 0.0f, 4800, 9600 },
        { "negative level", 0.05f, 0.1f, -0.5f, 0.0f, 0.0f, 2400, 4800 },
        { "time CV doubles both times", 0.05f, 0.1f, 1.0f, 1.0f, 1.0f, 4800, 9600 },
        { "time CV depth -0.5 on 2 V halves them", 0.1f, 0.2f, 1.0f, -0.5f, 2.0f, 2400, 4800 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig (rate);
        TestSource source (rig);
        auto arc = rig.add (ModuleType::arcWeaver);
        rig.connect (source.id(), 0, arc, 0);
        rig.connect (source.id(), 1, arc, 4);
        source.set (1, c.timeCv);
        rig.setParameter (arc, 0, c.rise);
        rig.setParameter (arc, 1, c.fall);
        rig.setParameter (arc, 2, 0.0f);
        rig.setParameter (arc, 4, c.level);
        rig.setParameter (arc, 14, c.timeCvDepth);
        std::vector<std::vector<float>> traces (2);
        rig.watch (arc, 0);
        rig.watch (arc, 1);
        // Ten idle samples put the trigger at index 10 and show that the contour rests at 0 V. The
        // extra 500 samples after the fall leave room for the whole end pulse and would expose a
        // second one.
        renderInto (rig, traces, 10);
        trigger (rig, source, 0, traces, c.riseSamples + c.fallSamples + 500);
        const auto& f = traces[0];
        const auto& end = traces[1];
        const float peakVolts = 10.0f * c.level;
        // Dividing by the signed peak turns each case into a rise from 0 to 1. With level -0.5 the
        // peak is -5 V, so a trace that dips to -5 V reads as 1 and the searches below need no
        // mirrored variant.
        const auto scaled = [&] (const std::vector<float>& v)
        {
            std::vector<float> s (v.size());
            std::transform (v.begin(), v.end(), s.begin(), [&] (float x) { return x / peakVolts; });
            return s;
        };
        const auto unit = scaled (f);

        ASSERT_EQ (unit[9], 0.0f);
        // The trigger's sample already advances the rise, so index 10 holds 1/N and index 10 + N -
        // 1 holds 1. For N = 4800 the top is expected at 4809.
        const long top = firstAtOrAbove (unit, 1.0f);
        EXPECT_NEAR (top, 10 + c.riseSamples - 1, 3);
        EXPECT_NEAR (unit[(size_t) (10 + c.riseSamples / 2 - 1)], 0.5f, 0.002f); // linear at curve 0
        // The search starts at the top because the idle samples before the trigger are 0 too.
        // Counting from the top, sample j of the fall holds 1 - j/N, which puts one half at
        // exactly fall / 2.
        const long bottom = firstAtOrBelow (unit, 0.0f, (size_t) top);
        EXPECT_NEAR (bottom - top, c.fallSamples, 3);
        EXPECT_NEAR (unit[(size_t) (top + c.fallSamples / 2)], 0.5f, 0.002f);

        // There must be a single end pulse, starting in the very sample where the fall reaches
        // zero rather than one later.
        const auto ends = risingEdges (end);
        ASSERT_EQ (ends.size(), 1u);
        EXPECT_EQ ((long) ends[0], bottom);
        EXPECT_EQ (highRun (end, ends[0]), 72u); // 1.5 ms
    }
}

TEST (FunctionGeneratorsArcWeaver, RetriggerDuringTheFallRisesFromWhereItIs)
{
    Rig rig (rate);
    TestSource source (rig);
    auto arc = rig.add (ModuleType::arcWeaver);
    rig.connect (source.id(), 0, arc, 0);
    rig.setParameter (arc, 0, 0.1f);
    rig.setParameter (arc, 1, 0.2f);
    rig.setParameter (arc, 2, 0.0f);
    std::vector<std::vector<float>> traces (1);
    rig.watch (arc, 0);
    trigger (rig, source, 0, traces, 4800 + 4800); // halfway down
    // Index 9600 is the last sample so far. The rise topped out near 4799, so about half of the
    // 9600-sample fall has passed and 5 V remain.
    const float before = traces[0].back();
    EXPECT_NEAR (before, 5.0f, 0.01f);
    trigger (rig, source, 0, traces, 4000);

    // The first call left 1 + 9600 samples, so the second trigger sits at index 9601.
    const std::size_t retrigger = 4801 + 4800;
    EXPECT_GT (traces[0][retrigger], before);
    // The rise is the steeper side, at 10 V over 4800 samples. A retrigger that restarted from
    // zero would show up here as a step of about 5 V.
    EXPECT_LE (largestStep (traces[0], 0, traces[0].size()), 10.0f / 4800.0f + 1.0e-4f);
    // Half the rise remains: 2400 samples to the top.
    EXPECT_NEAR (firstAtOrAbove (traces[0], 10.0f, retrigger) - (long) retrigger, 2400, 3);
}

TEST (FunctionGeneratorsArcWeaver, CycleModeRepeatsFromTheFirstSampleWithAnEndPulseEachTime)
{
    Rig rig (rate);
    auto arc = rig.add (ModuleType::arcWeaver);
    // Side B's default mode is cycle; rise 0.01 s and fall 0.02 s give a period of 1440 samples.
    rig.setParameter (arc, 5, 0.01f);
    rig.setParameter (arc, 6, 0.02f);
    rig.setParameter (arc, 7, 0.0f);
    rig.watch (arc, 2);
    rig.watch (arc, 3);
    rig.watch (arc, 1);
    // Three periods of 1440 samples end by 4320 and a fourth would end at 5760, so 5000 samples
    // hold three end pulses.
    auto out = rig.renderSamples (5000);
    // Recordings are indexed by watch order, not by output number: 0 is output 2, 1 is output 3
    // and 2 is output 1.
    const auto function = out.voltages (0), end = out.voltages (1), endA = out.voltages (2);

    EXPECT_GT (function[0], 0.0f);
    const auto ends = risingEdges (end);
    ASSERT_EQ (ends.size(), 3u);
    EXPECT_NEAR ((long) ends[0], 1440, 2);
    EXPECT_NEAR ((long) (ends[1] - ends[0]), 1440, 2);
    EXPECT_NEAR ((long) (ends[2] - ends[1]), 1440, 2);
    EXPECT_TRUE (risingEdges (endA).empty()); // side A waits for a trigger
}

TEST (FunctionGeneratorsArcWeaver, SlewAndFollowerSettleOnTheInputAndFeedTheLogicOutputs)
{
    struct Case
    {
        const char* name;
        float modeA, signalA, modeB, signalB;
        float mixA, mixB, logic, offset;
        float fA, fB, sum, logicOut;
    };
    // The sum is fA x mixA + fB x mixB + offset, limited to 10 V: the third case would give 6 + 3
    // + 2 = 11. The logic value moves from the lower through the mean to the higher, then takes
    // the offset. At -0.5 with 6 V and -3 V it lies halfway between -3 and 1.5, which is -0.75,
    // and the offset of -1 makes it -1.75.
    const Case cases[] = {
        { "logic -1 is the lower", 2, 6.0f, 2, -3.0f, 0.5f, 0.5f, -1.0f, 0.0f, 6.0f, -3.0f, 1.5f, -3.0f },
        { "logic 0 is the mean", 2, 6.0f, 2, -3.0f, 0.5f, 0.5f, 0.0f, 0.0f, 6.0f, -3.0f, 1.5f, 1.5f },
        { "logic 1 is the higher, offset added", 2, 6.0f, 2, -3.0f, 1.0f, -1.0f, 1.0f, 2.0f, 6.0f, -3.0f, 10.0f, 8.0f },
        { "logic -0.5 is between lower and mean", 2, 6.0f, 2, -3.0f, 0.0f, 0.0f, -0.5f, -1.0f, 6.0f, -3.0f, -1.0f,
          -1.75f },
        { "follower takes the magnitude", 3, -4.0f, 3, 7.0f, -1.0f, 0.5f, 0.5f, 0.0f, 4.0f, 7.0f, -0.5f, 6.25f },
        { "slew is clamped to 10 V", 2, 15.0f, 2, -20.0f, 1.0f, 1.0f, 0.0f, 5.0f, 10.0f, -10.0f, 5.0f, 5.0f },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Rig rig (rate);
        TestSource source (rig);
        auto arc = rig.add (ModuleType::arcWeaver);
        rig.connect (source.id(), 0, arc, 1);
        rig.connect (source.id(), 1, arc, 3);
        rig.connect (source.id(), 2, arc, 0); // triggers do nothing in these modes
        rig.connect (source.id(), 2, arc, 2);
        source.set (0, c.signalA);
        source.set (1, c.signalB);
        // Random voltage reaches both trigger inputs throughout the render. If these modes reacted
        // to it, the settled values or the silent end outputs checked below would change.
        source.setRandom (2, 1);
        // Pairs of parameter number and value. Side A uses 0 to 3 for rise, fall, curve and mode,
        // side B repeats them from 5, and 10 to 13 are the two mix amounts, logic and offset.
        // Times of 1 ms let both sides settle well within the 0.1 s render. Parameters 4 and 9
        // keep their defaults.
        const float parameters[][2] = { { 0, 0.001f },  { 1, 0.001f },  { 2, 0.0f },     { 3, c.modeA },
                                        { 5, 0.001f },  { 6, 0.001f },  { 7, 0.0f },     { 8, c.modeB },
                                        { 10, c.mixA }, { 11, c.mixB }, { 12, c.logic }, { 13, c.offset } };
        for (auto& p : parameters)
            rig.setParameter (arc, (int) p[0], p[1]);
        for (int o = 0; o < 8; ++o)
            rig.watch (arc, o);
        auto out = rig.render (0.1);
        const auto last = [&] (int o) { return out.voltages (o).back(); };

        EXPECT_NEAR (last (0), c.fA, 1.0e-3f);
        EXPECT_NEAR (last (2), c.fB, 1.0e-3f);
        EXPECT_NEAR (last (4), c.sum, 1.0e-3f);
        EXPECT_NEAR (last (5), c.logicOut, 1.0e-3f);
        // Outputs 6 and 7 are the plain minimum and maximum of the two functions in the same
        // sample. Neither the logic setting nor the offset touches them, so the comparison can be
        // exact.
        EXPECT_EQ (last (6), std::min (last (0), last (2)));
        EXPECT_EQ (last (7), std::max (last (0), last (2)));
        EXPECT_EQ (peak (out.voltages (1)), 0.0f); // no end pulses in slew and follower modes
        EXPECT_EQ (peak (out.voltages (3)), 0.0f);
        // The readout follows the logic output, offset included, and not either function.
        EXPECT_EQ (readoutOf (rig, arc), last (5));
    }
}

TEST (FunctionGeneratorsArcWeaver, PositiveCurveSlowsTheSlewNearItsTarget)
{
    // Time to cover 99 % of a 0 -> 5 V step, for three curves; a negative curve speeds the approach.
    long settle[3]{};
    const float curves[3] = { -0.5f, 0.0f, 0.5f };
    for (int i = 0; i < 3; ++i)
    {
        Rig rig (rate);
        TestSource source (rig);
        auto arc = rig.add (ModuleType::arcWeaver);
        rig.connect (source.id(), 0, arc, 1);
        rig.setParameter (arc, 3, 2.0f);
        rig.setParameter (arc, 0, 0.01f);
        rig.setParameter (arc, 2, curves[i]);
        // The input stands at 10 V from the first sample while the function starts at 0 V, so the
        // 9.9 V searched for below is 99 % of the way.
        source.set (0, 10.0f);
        rig.watch (arc, 0);
        auto out = rig.render (1.0);
        settle[i] = firstAtOrAbove (out.voltages (0), 9.9f);
        // A slew that never got there would return -1 and pass as the fastest of the three, so
        // that result is ruled out before the ordering is compared.
        ASSERT_GT (settle[i], 0) << curves[i];
    }
    EXPECT_LT (settle[0], settle[1]);
    EXPECT_LT (settle[1], settle[2]);
}

TEST (FunctionGeneratorsArcWeaver, TriggerAndSignalInputsSetTheChannelCountButTimeCvDoesNot)
{
    struct Case
    {
        int input, channels, expected;
    };
    // Input 0 is side A's trigger and input 3 is side B's signal; both widen the module. A cable
    // into input 4 or 5 leaves it at one channel however many it carries, even 16.
    const Case cases[] = { { 0, 3, 3 }, { 3, 5, 5 }, { 4, 6, 1 }, { 5, 16, 1 } };
    for (auto& c : cases)
    {
        Rig rig (rate);
        TestSource source (rig);
        auto arc = rig.add (ModuleType::arcWeaver);
        rig.connect (source.id(), 0, arc, c.input);
        // The voltage is 0 because the number of channels alone matters here, and four samples are
        // enough to read it.
        source.set (0, 0.0f, c.channels);
        for (int o = 0; o < 8; ++o)
            rig.watch (arc, o);
        auto out = rig.renderSamples (4);
        for (int o = 0; o < 8; ++o)
            EXPECT_EQ (out.channelCounts (o).back(), c.expected) << "input " << c.input << ", output " << o;
    }
}

TEST (FunctionGeneratorsArcWeaver, ChannelsRunIndependently)
{
    Rig rig (rate);
    TestSource source (rig);
    auto arc = rig.add (ModuleType::arcWeaver);
    rig.connect (source.id(), 0, arc, 0);
    rig.setParameter (arc, 0, 0.01f);
    rig.setParameter (arc, 2, 0.0f);
    // Channel 0 stays at 0 V and must not move, while channel 1 is high from the first sample. The
    // rise takes 480 samples, so after 240 of them channel 1 is at half of 10 V.
    source.set (0, { 0.0f, 10.0f });
    const int a = rig.watch (arc, 0);
    auto out = rig.renderSamples (240);
    EXPECT_EQ (out.voltages (a, 0).back(), 0.0f);
    EXPECT_NEAR (out.voltages (a, 1).back(), 5.0f, 0.01f);
}

//==============================================================================
namespace
{
// waypoint-function parameters: 0 global, 1 curve, 2 mode, 3 + 2(k-1) time k, 4 + 2(k-1) level k.
struct Waypoint
{
    // Members are initialised in the order they are declared. The source needs the rig, and adding
    // the module needs it too, so `rig` must stay first.
    Rig rig{ rate };
    TestSource source{ rig };
    std::uint32_t id = rig.add (ModuleType::waypointFunction);
    std::vector<std::vector<float>> traces = std::vector<std::vector<float>> (7);

    Waypoint (float mode, const float (&times)[4], const float (&levels)[4])
    {
        rig.setParameter (id, 1, 0.0f);
        // Curve 0 makes the segments straight lines, which lets the tests predict values by
        // proportion. A test that wants another curve sets it after construction. The global time,
        // parameter 0, is left at its default.
        rig.setParameter (id, 2, mode);
        for (int k = 0; k < 4; ++k)
        {
            rig.setParameter (id, 3 + 2 * k, times[k]);
            rig.setParameter (id, 4 + 2 * k, levels[k]);
        }
        // Source outputs feed the inputs of the same number: 0 trigger, 1 gate, 2 time CV, 3 level
        // CV and 4 reset. Input 3 is skipped because a plugged level CV at 0 V scales the levels
        // to zero.
        for (int input = 0; input < 5; ++input)
            if (input != 3) // levelCv stays unplugged unless a test plugs it
                rig.connect (source.id(), input, id, input);
        // Watching the outputs in ascending order makes a trace's index equal to its output
        // number, on which the accessors below rely.
        for (int o = 0; o < 7; ++o)
            rig.watch (id, o);
    }

    const std::vector<float>& out() const { return traces[0]; }
    // `k` runs from 1 to 4 and picks traces 2 to 5. Trace 1, between the main output and the
    // gates, is the inverted output.
    const std::vector<float>& stageGate (int k) const { return traces[(size_t) (1 + k)]; }
    const std::vector<float>& end() const { return traces[6]; }
};
} // namespace

TEST (FunctionGeneratorsWaypointFunction, OneShotRunsFourSegmentsWithTheirGatesThenEnds)
{
    Waypoint w (0.0f, { 0.01f, 0.02f, 0.03f, 0.04f }, { 8.0f, -4.0f, 6.0f, 1.0f });
    renderInto (w.rig, w.traces, 10);
    EXPECT_EQ (readoutOf (w.rig, w.id), 0.0f);
    trigger (w.rig, w.source, 0, w.traces, 5500);
    // Segment boundaries counted from the trigger at index 10. The times 0.01, 0.02, 0.03 and 0.04
    // s are 480, 960, 1440 and 1920 samples, which add up to 480, 1440, 2880 and 4800.
    const long starts[5] = { 10, 10 + 480, 10 + 1440, 10 + 2880, 10 + 4800 };
    const float levels[4] = { 8.0f, -4.0f, 6.0f, 1.0f };

    for (int k = 1; k <= 4; ++k)
    {
        SCOPED_TRACE ("segment " + std::to_string (k));
        const auto edges = risingEdges (w.stageGate (k));
        ASSERT_EQ (edges.size(), 1u);
        EXPECT_NEAR ((long) edges[0], starts[k - 1], 1);
        EXPECT_NEAR ((long) highRun (w.stageGate (k), edges[0]), starts[k] - starts[k - 1], 1);
    }
    const auto ends = risingEdges (w.end());
    ASSERT_EQ (ends.size(), 1u);
    // Each segment lands on its level in the sample that hands over to the next.
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ (w.out()[risingEdges (w.stageGate (k + 1))[0]], levels[k - 1]) << "segment " << k;
    EXPECT_EQ (w.out()[ends[0]], levels[3]);
    EXPECT_NEAR ((long) ends[0], starts[4] - 1, 1);
    EXPECT_EQ (highRun (w.end(), ends[0]), 48u);
    // After the last segment the output stays at level 4, here 1 V, instead of returning to 0. The
    // readout does go back to 0, the same value as before the trigger.
    EXPECT_EQ (w.out().back(), 1.0f);
    EXPECT_EQ (readoutOf (w.rig, w.id), 0.0f);
    for (std::size_t i = 0; i < w.out().size(); ++i)
        ASSERT_EQ (w.traces[1][i], -w.out()[i]) << i;
}

TEST (FunctionGeneratorsWaypointFunction, CurveAndGlobalTimeShapeTheSegment)
{
    struct Case
    {
        float curve, global, timeCv;
        long segmentSamples;
        float midpointFraction;
    };
    // The midpoints fit the power 1 + 4 x |curve|, mirrored for negative curves. Duration is time
    // x global x 2^(CV / 2): in the last case 960 x 0.5 x 0.5 = 240 samples.
    const Case cases[] = {
        { 0.0f, 1.0f, 0.0f, 960, 0.5f },    { 0.5f, 1.0f, 0.0f, 960, 0.125f }, // 0.5^3
        { -0.5f, 1.0f, 0.0f, 960, 0.875f },                                    // 1 - 0.5^3
        { 0.0f, 2.0f, 0.0f, 1920, 0.5f },                                      // global doubles it
        { 0.0f, 1.0f, 2.0f, 1920, 0.5f },                                      // 2 V of time CV doubles it
        { 0.25f, 0.5f, -2.0f, 240, 0.25f },                                    // 0.5^2
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE ("curve " + std::to_string (c.curve) + ", global " + std::to_string (c.global));
        // The later segments last a second and aim at the level segment 1 already reached, so the
        // render ends before anything but segment 1's length and curve can matter.
        Waypoint w (0.0f, { 0.02f, 1.0f, 1.0f, 1.0f }, { 8.0f, 8.0f, 8.0f, 8.0f });
        w.rig.setParameter (w.id, 1, c.curve);
        w.rig.setParameter (w.id, 0, c.global);
        w.source.set (2, c.timeCv);
        trigger (w.rig, w.source, 0, w.traces, c.segmentSamples + 10);
        // The trigger's sample (0) already advances the phase, so sample j holds phase (j + 1) / N.
        EXPECT_NEAR (w.out()[(size_t) c.segmentSamples / 2 - 1], 8.0f * c.midpointFraction, 0.01f);
        // The second stage gate going high marks the end of segment 1, so its position measures
        // the segment's length.
        EXPECT_NEAR (firstAtOrAbove (w.stageGate (2), 10.0f), c.segmentSamples, 1);
    }
}

TEST (FunctionGeneratorsWaypointFunction, GatedModeHoldsLevelThreeUntilTheGateFalls)
{
    Waypoint w (2.0f, { 0.01f, 0.01f, 0.01f, 0.01f }, { 8.0f, 3.0f, 6.0f, -2.0f });
    w.source.set (1, 10.0f);
    // Three segments of 480 samples end at about 1440. The rest of the 4000 samples is the hold,
    // in which stage gate 3 must stay high as one unbroken run and segment 4 must not begin.
    renderInto (w.rig, w.traces, 4000);
    EXPECT_EQ (risingEdges (w.stageGate (1)).front(), 0u); // the gate's edge starts the journey
    EXPECT_EQ (risingEdges (w.stageGate (3)).size(), 1u);
    EXPECT_EQ (w.out().back(), 6.0f);
    EXPECT_EQ (w.stageGate (3).back(), 10.0f);
    EXPECT_EQ (peak (w.stageGate (4)), 0.0f);
    EXPECT_EQ (readoutOf (w.rig, w.id), 3.0f);

    // The gate drops at index 4000. That alone releases the hold, and segment 4 then runs its own
    // 480 samples from level 3 to level 4.
    w.source.set (1, 0.0f);
    renderInto (w.rig, w.traces, 1000);
    const auto segment4 = risingEdges (w.stageGate (4));
    ASSERT_EQ (segment4.size(), 1u);
    EXPECT_NEAR ((long) segment4[0], 4000, 1);
    const auto ends = risingEdges (w.end());
    ASSERT_EQ (ends.size(), 1u);
    EXPECT_NEAR ((long) (ends[0] - segment4[0]), 480, 1);
    EXPECT_EQ (highRun (w.end(), ends[0]), 48u);
    EXPECT_EQ (w.out().back(), -2.0f);
}

TEST (FunctionGeneratorsWaypointFunction, LoopModeEndsEveryPassAndRestartsFromLevelFour)
{
    Waypoint w (1.0f, { 0.005f, 0.005f, 0.005f, 0.005f }, { 8.0f, 3.0f, 6.0f, -2.0f });
    trigger (w.rig, w.source, 0, w.traces, 3000);
    const auto ends = risingEdges (w.end());
    // A pass is 4 x 240 = 960 samples. Three passes fit into the 3001 rendered samples, and a
    // fourth would need 3840.
    ASSERT_EQ (ends.size(), 3u);
    EXPECT_NEAR ((long) (ends[1] - ends[0]), 960, 1);
    EXPECT_NEAR ((long) (ends[2] - ends[1]), 960, 1);
    // Segment 1 of the next pass starts from level 4, with no jump.
    EXPECT_EQ (w.out()[ends[0]], -2.0f);
    // The steepest segment is the first one of a repeated pass, from -2 V to 8 V in 240 samples. A
    // restart from 0 V would add a jump of 2 V.
    EXPECT_LE (largestStep (w.out(), 0, w.out().size()), 10.0f / 240.0f + 1.0e-3f);
}

TEST (FunctionGeneratorsWaypointFunction, ResetHeldHighHoldsZeroAndIgnoresTriggers)
{
    Waypoint w (1.0f, { 0.005f, 0.005f, 0.005f, 0.005f }, { 8.0f, 3.0f, 6.0f, -2.0f });
    trigger (w.rig, w.source, 0, w.traces, 300);
    EXPECT_GT (w.out().back(), 1.0f);
    // 5 V is enough to count as a high reset. It applies from index 301, since the trigger call
    // before it left 1 + 300 samples.
    w.source.set (4, 5.0f);
    renderInto (w.rig, w.traces, 10);
    for (int i = 0; i < 3; ++i)
        trigger (w.rig, w.source, 0, w.traces, 50);
    // The gate input is raised as well, because a gate edge can start the journey too and must be
    // ignored while reset is held.
    w.source.set (1, 10.0f);
    renderInto (w.rig, w.traces, 100);
    for (std::size_t i = 301; i < w.out().size(); ++i)
    {
        ASSERT_EQ (w.out()[i], 0.0f) << i;
        for (int k = 1; k <= 4; ++k)
            ASSERT_EQ (w.stageGate (k)[i], 0.0f) << i;
    }
    EXPECT_EQ (readoutOf (w.rig, w.id), 0.0f);
}

TEST (FunctionGeneratorsWaypointFunction, RetriggerGlidesFromTheCurrentValue)
{
    Waypoint w (0.0f, { 0.01f, 0.01f, 0.01f, 0.01f }, { 8.0f, -8.0f, 6.0f, 0.0f });
    trigger (w.rig, w.source, 0, w.traces, 720); // halfway through segment 2: 0 V
    const float before = w.out().back();
    EXPECT_NEAR (before, 0.0f, 0.05f);
    trigger (w.rig, w.source, 0, w.traces, 600);
    EXPECT_EQ (w.stageGate (1)[721], 10.0f);
    // The new segment 1 starts from the value just before the trigger and covers the distance to 8
    // V in 480 steps, the first of which is taken in the trigger's own sample.
    EXPECT_NEAR (w.out()[721], before + (8.0f - before) / 480.0f, 1.0e-3f);
    EXPECT_LE (largestStep (w.out(), 0, w.out().size()), 16.0f / 480.0f + 1.0e-3f);
}

TEST (FunctionGeneratorsWaypointFunction, LevelCvScalesOnlyWhenPlugged)
{
    struct Case
    {
        bool plugged;
        float levelCv, scale;
    };
    // The factor is the level CV divided by 10 V, limited to the range -1 to 1, so 20 V still
    // gives 1. An unplugged input means a factor of 1, whereas a plugged one at 0 V silences the
    // output.
    const Case cases[] = { { false, 0.0f, 1.0f },
                           { true, 5.0f, 0.5f },
                           { true, -10.0f, -1.0f },
                           { true, 20.0f, 1.0f },
                           { true, 0.0f, 0.0f } };
    for (auto& c : cases)
    {
        Waypoint w (0.0f, { 0.005f, 0.005f, 0.005f, 0.005f }, { 8.0f, 8.0f, 6.0f, -2.0f });
        if (c.plugged)
            w.rig.connect (w.source.id(), 3, w.id, 3);
        w.source.set (3, c.levelCv);
        // The last sample rendered, index 240, lies just past the 240 samples of segment 1. Level
        // 2 is also 8 V, so the value read is the scaled level whichever side of the boundary it
        // falls on.
        trigger (w.rig, w.source, 0, w.traces, 240);
        EXPECT_FLOAT_EQ (w.out().back(), 8.0f * c.scale) << c.levelCv;
        EXPECT_EQ (w.traces[1].back(), -w.out().back());
    }
}

TEST (FunctionGeneratorsWaypointFunction, WidestInputSetsTheChannelCount)
{
    for (int input = 0; input < 5; ++input)
    {
        Waypoint w (0.0f, { 0.005f, 0.005f, 0.005f, 0.005f }, { 8.0f, 3.0f, 6.0f, -2.0f });
        if (input == 3)
            w.rig.connect (w.source.id(), 3, w.id, 3);
        // Apart from the level CV the value is 0 V, so the extra channels add width without
        // starting or resetting anything. When `input` is 0, the next line replaces this setting
        // and the width is 2.
        w.source.set (input, input == 3 ? 10.0f : 0.0f, 2 + input); // 10 V of level CV scales by 1
        w.source.set (0, { 10.0f, 0.0f }); // channel 0 triggered, channel 1 not (and wider ones repeat it)
        // 100 samples end inside the first segment of 240, so the triggered channel is still on
        // its way up and must be above 0.
        auto out = w.rig.renderSamples (100);
        for (int o = 0; o < 7; ++o)
            EXPECT_EQ (out.channelCounts (o).back(), std::max (2, 2 + input)) << "input " << input << ", output " << o;
        EXPECT_GT (out.voltages (0, 0).back(), 0.0f) << "input " << input;
        EXPECT_EQ (out.voltages (0, 1).back(), 0.0f);
    }
}

//==============================================================================
namespace
{
// curve-atelier parameters of contour k at 6k: time, shape, warp, bend, level, cycle.
struct Atelier
{
    // The declaration order matters here as well: the source and the module are both created in
    // `rig`, so it has to come first.
    Rig rig{ rate };
    TestSource source{ rig };
    std::uint32_t id = rig.add (ModuleType::curveAtelier);
    std::vector<std::vector<float>> traces = std::vector<std::vector<float>> (3);

    // Watches contour k's env, inverse and end; inputs 0..12 come from the source's outputs 0..12.
    explicit Atelier (int k)
    {
        // Input 0 is the shared reset. Contour k then has its trigger at 1 + 3k, its time CV at 2
        // + 3k and its warp CV at 3 + 3k, which for k = 3 ends at input 12.
        for (int input = 0; input < 13; ++input)
            rig.connect (source.id(), input, id, input);
        // Outputs come in groups of four, one per contour: envelopes from 0, inverses from 4 and
        // end pulses from 8. The accessors depend on this order of watching.
        rig.watch (id, k);
        rig.watch (id, 4 + k);
        rig.watch (id, 8 + k);
    }

    void set (int k, float time, float shape, float warp, float bend, float level, float cycle)
    {
        const float values[6] = { time, shape, warp, bend, level, cycle };
        for (int i = 0; i < 6; ++i)
            rig.setParameter (id, 6 * k + i, values[i]);
    }

    const std::vector<float>& env() const { return traces[0]; }
    const std::vector<float>& inverse() const { return traces[1]; }
    const std::vector<float>& end() const { return traces[2]; }
};
} // namespace

TEST (FunctionGeneratorsCurveAtelier, TriggeredContourDrawsItsWindowAndEnds)
{
    struct Case
    {
        const char* name;
        int contour;
        float time, shape, warp, bend, level, timeCv, warpCv;
        long durationSamples;
    };
    const Case cases[] = {
        { "triangle", 0, 0.1f, 0.0f, 0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 4800 },
        { "plateau and twin halfway, warp and bend", 1, 0.05f, 2.5f, 0.5f, -0.5f, 6.0f, 0.0f, 0.0f, 2400 },
        { "step table, time CV doubles", 2, 0.05f, 4.0f, 0.0f, 0.0f, 10.0f, 1.0f, 0.0f, 4800 },
        { "arch with warp CV", 3, 0.1f, 7.0f, 0.0f, 0.3f, 4.0f, 0.0f, 2.5f, 4800 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Atelier a (c.contour);
        a.set (c.contour, c.time, c.shape, c.warp, c.bend, c.level, 0.0f);
        a.source.set (2 + 3 * c.contour, c.timeCv);
        a.source.set (3 + 3 * c.contour, c.warpCv);
        renderInto (a.rig, a.traces, 5);
        trigger (a.rig, a.source, 1 + 3 * c.contour, a.traces, c.durationSamples + 200);

        // Warp CV adds 0.2 per volt to the knob and the sum is limited to -1 to 1. In the last
        // case 2.5 V gives a warp of 0.5.
        const float warp = std::clamp (0.2f * c.warpCv + c.warp, -1.0f, 1.0f);
        for (long j = 50; j < c.durationSamples; j += 37) // after the 1 ms fade, off the steps' edges
        {
            // The trigger's sample, index 5, draws phase 0, so index 5 + j holds phase j / N. The
            // waypoint function differs, as it has already taken one step in that sample.
            const double phase = (double) j / (double) c.durationSamples;
            const float expected = grainWindowGain ((float) phase, c.shape, warp, c.bend) * c.level;
            ASSERT_NEAR (a.env()[(size_t) (5 + j)], expected, 2.0e-3f * c.level) << "sample " << j;
            // The inverse is the level minus the envelope, not its negative, so a contour at rest
            // leaves the inverse at the full level.
            ASSERT_FLOAT_EQ (a.inverse()[(size_t) (5 + j)], c.level - a.env()[(size_t) (5 + j)]);
        }
        const auto ends = risingEdges (a.end());
        ASSERT_EQ (ends.size(), 1u);
        EXPECT_NEAR ((long) ends[0], 5 + c.durationSamples - 1, 1);
        EXPECT_EQ (highRun (a.end(), ends[0]), 48u);
        EXPECT_EQ (a.env().back(), 0.0f);
        EXPECT_EQ (a.inverse().back(), c.level);
    }
}

TEST (FunctionGeneratorsCurveAtelier, StartFadeLastsAnEighthOfTheContourAtMostOneMillisecond)
{
    struct Case
    {
        float time;
        long fadeSamples;
    };
    // The fade is an eighth of the contour, up to 48 samples: 96 / 8 = 12, 192 / 8 = 24, and for
    // one second 6000 is cut to 48.
    const Case cases[] = { { 0.002f, 12 }, { 0.004f, 24 }, { 1.0f, 48 } };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.time);
        Atelier a (0);
        // Full negative warp makes the window open almost at once. In a 96-sample contour, phase
        // 1/96 becomes about 0.32, past the 0.25 where shape 7 is already 0.9375, so the gradual
        // start seen in the output comes from the fade.
        a.set (0, c.time, 7.0f, -1.0f, 0.0f, 10.0f, 0.0f);
        trigger (a.rig, a.source, 1, a.traces, 60);
        const double samples = (double) c.time * rate;
        for (long j = 1; j < 60; ++j)
        {
            const float window = grainWindowGain ((float) ((double) j / samples), 7.0f, -1.0f, 0.0f) * 10.0f;
            // Triggered from 0 V, the fade weighs the window by 1 - samplesLeft / F.
            const float weight = j < c.fadeSamples ? (float) j / (float) c.fadeSamples : 1.0f;
            ASSERT_NEAR (a.env()[(size_t) j], weight * window, 1.0e-3f) << "sample " << j;
        }
    }
}

TEST (FunctionGeneratorsCurveAtelier, RetriggerGlidesFromWhereTheEnvelopeWas)
{
    Atelier a (0);
    a.set (0, 0.1f, 1.0f, 0.0f, 0.0f, 10.0f, 0.0f);
    trigger (a.rig, a.source, 1, a.traces, 2399); // at the top of the bell
    EXPECT_NEAR (a.env().back(), 10.0f, 0.01f);
    trigger (a.rig, a.source, 1, a.traces, 200);
    // In the retrigger's sample the fade still gives the old value its full weight, so the
    // envelope stays at 10 V although the new window begins at 0. After 48 samples just the window
    // is left, near zero at phase 0.01.
    EXPECT_NEAR (a.env()[2400], 10.0f, 0.01f);
    EXPECT_NEAR (a.env()[2400 + 24], 5.0f, 0.05f); // half way through the 48-sample fade
    EXPECT_LT (a.env()[2400 + 48], 0.02f);
    // The range starts at 2399 so that it includes the step into the retrigger's sample. Fading 10
    // V out over 48 samples sets the largest step allowed.
    EXPECT_LE (largestStep (a.env(), 2399, 2460), 10.0f / 48.0f + 0.01f);
}

TEST (FunctionGeneratorsCurveAtelier, CycleRestartsWithoutAGapAndStopsAfterItsPassWhenOff)
{
    Atelier a (0);
    a.set (0, 0.01f, 0.0f, 0.0f, 0.0f, 10.0f, 1.0f);
    renderInto (a.rig, a.traces, 2000);
    EXPECT_GT (a.env()[10], 0.0f); // started by itself in the first sample
    // Passes of 480 samples end near 479, 959, 1439 and 1919, so 2000 samples hold four pulses,
    // with the fifth pass already begun.
    const auto ends = risingEdges (a.end());
    ASSERT_EQ (ends.size(), 4u);
    for (std::size_t i = 1; i < ends.size(); ++i)
        EXPECT_NEAR ((long) (ends[i] - ends[i - 1]), 480, 1);
    // The triangle comes back down and starts again at once: no step larger than its slope.
    EXPECT_LE (largestStep (a.env(), 100, 2000), 20.0f / 480.0f + 1.0e-3f);

    // Parameter 5 is contour 0's cycle switch. Turning it off in mid-pass must not cut the pass
    // short.
    a.rig.setParameter (a.id, 5, 0.0f);
    renderInto (a.rig, a.traces, 1000);
    const auto allEnds = risingEdges (a.end());
    EXPECT_EQ (allEnds.size(), 5u); // the pass under way finishes and ends once
    EXPECT_EQ (a.env().back(), 0.0f);
    // A contour that finished by itself reads 1, while one stopped by a reset reads 0, as the next
    // test shows.
    EXPECT_EQ (readoutOf (a.rig, a.id), 1.0f);
}

TEST (FunctionGeneratorsCurveAtelier, ResetEdgeDropsToZeroAndRestartsOnlyCyclingContours)
{
    for (float cycle : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (cycle);
        Atelier a (0);
        a.set (0, 0.1f, 1.0f, 0.0f, 0.0f, 10.0f, cycle);
        trigger (a.rig, a.source, 1, a.traces, 2000);
        ASSERT_GT (a.env().back(), 5.0f);
        a.source.set (0, 10.0f);
        // One sample is rendered on its own to show that the drop to zero is immediate, without
        // the fade a retrigger gets.
        renderInto (a.rig, a.traces, 1);
        EXPECT_EQ (a.env().back(), 0.0f);
        // The readout is the phase. A cycling contour draws phase 0 in the reset's sample and has
        // then moved on by 1/4800, while a contour that does not cycle stays at 0.
        EXPECT_FLOAT_EQ (readoutOf (a.rig, a.id), cycle > 0.5f ? (float) (1.0 / 4800.0) : 0.0f);
        renderInto (a.rig, a.traces, 1000); // a held reset is one edge
        // A thousand samples after the reset the phase is 1000/4800. If the held reset kept
        // restarting the contour, the envelope would still be at 0.
        if (cycle > 0.5f)
            EXPECT_NEAR (a.env().back(), grainWindowGain (1000.0f / 4800.0f, 1.0f, 0.0f, 0.0f) * 10.0f, 0.01f);
        else
            EXPECT_EQ (a.env().back(), 0.0f);
    }
}

TEST (FunctionGeneratorsCurveAtelier, WidestOfTheThirteenInputsSetsTheChannelCount)
{
    // The first input, one in the middle and the last stand for the thirteen, with 3, 8 and 15
    // channels. A bare rig is used because `Atelier` plugs them all, and here a single cable has
    // to set the width of all twelve outputs.
    for (int input : { 0, 5, 12 })
    {
        Rig rig (rate);
        TestSource source (rig);
        auto atelier = rig.add (ModuleType::curveAtelier);
        rig.connect (source.id(), 0, atelier, input);
        source.set (0, 0.0f, 3 + input);
        for (int o = 0; o < 12; ++o)
            rig.watch (atelier, o);
        auto out = rig.renderSamples (4);
        for (int o = 0; o < 12; ++o)
            EXPECT_EQ (out.channelCounts (o).back(), 3 + input) << "input " << input << ", output " << o;
    }
}
