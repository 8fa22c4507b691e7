// The module processing frame: input reading, guards, shaping functions, the scale quantizer,
// smoothers, the state-variable filter, the per-slot random generator, edges, phase and dispatch.

#include "engine/ModuleSlot.h"
#include "modules/dsp/EdgeDetection.h"
#include "modules/dsp/InputReading.h"
#include "modules/dsp/ParameterSmoother.h"
#include "modules/dsp/PhaseAccumulator.h"
#include "modules/dsp/Readout.h"
#include "modules/dsp/ScaleQuantizer.h"
#include "modules/dsp/Shaping.h"
#include "modules/dsp/SignalGuards.h"
#include "modules/dsp/SlotRandom.h"
#include "modules/dsp/SvfCoefficients.h"
#include "support/Rig.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Builds a connected port with one channel per listed voltage. The list must fit the port's
// voltage array, and channels beyond it keep the value a new port has.
PortValue portWith (std::initializer_list<float> voltages)
{
    PortValue port;
    port.channels = (std::uint8_t) voltages.size();
    int n = 0;
    for (float v : voltages)
        port.voltages[n++] = v;
    return port;
}
} // namespace

TEST (ModuleFrameInputs, NarrowInputsRepeatTheirLastChannel)
{
    struct Case
    {
        PortValue port;
        int channel;
        float expected;
    };
    // The voltages stay in place while the count is 0, so reading channel 1 shows whether the
    // count is respected. The answer has to be 7 V and not the 9 V stored there.
    auto noChannels = portWith ({7.0f, 9.0f});
    noChannels.channels = 0;
    const Case cases[] = {
        {PortValue{}, 5, 0.0f},        // unconnected: 0 V on every channel
        {portWith ({3.0f}), 11, 3.0f}, // one channel feeds every channel
        {noChannels, 1, 7.0f},         // a count of 0 reads channel 0
        {portWith ({1.0f, 2.0f, 3.0f, 4.0f}), 2, 3.0f},
        {portWith ({1.0f, 2.0f, 3.0f, 4.0f}), 6, 4.0f}, // 4 channels read by an 8-channel module
    };
    for (auto& c : cases)
        EXPECT_EQ (readInputChannel (c.port, c.channel), c.expected) << "channel " << c.channel;
}

TEST (ModuleFrameInputs, PolyphonicCountIsTheWidestNamedInputWithinOneToSixteen)
{
    PortArray inputs{};
    EXPECT_EQ (polyphonicChannelCount (inputs, {0, 1}), 1);
    inputs[1].channels = 5;
    inputs[3].channels = 9;
    // Input 3 is wider with its 9 channels but is not named in the list, so it must not raise the
    // count.
    EXPECT_EQ (polyphonicChannelCount (inputs, {0, 1}), 5);
    EXPECT_EQ (polyphonicChannelCount (inputs, {0, 1, 3}), 9);
    inputs[2].channels = 40;
    EXPECT_EQ (polyphonicChannelCount (inputs, {2}), 16);
}

TEST (ModuleFrameGuards, NonFiniteValuesBecomeZeroBeforeTheClamp)
{
    struct Case
    {
        float in, expected;
    };
    // Infinity must become 0 and not the nearer limit, which is what a plain clamp would return.
    const Case cases[] = {{infinity, 0.0f}, {-infinity, 0.0f}, {notANumber, 0.0f},
                          {25.0f, 20.0f},   {-25.0f, -20.0f},  {3.5f, 3.5f}};
    for (auto& c : cases)
        EXPECT_EQ (clampFinite (c.in, -20.0f, 20.0f), c.expected) << c.in;
    EXPECT_EQ (clampFinite (notANumber, 1.0f, 16.0f), 1.0f); // 0 is clamped like any other value
}

TEST (ModuleFrameShaping, ResponseCurvesBowByAmount)
{
    struct Case
    {
        float x, amount, expected;
    };
    // For example 0.5^2 = 0.25 at amount 0.5, and 1 - 0.5^3 = 0.875 at amount -1. The dead band is
    // really tested, since the power law at 0.0005 would give about 0.49965, well outside the
    // tolerance.
    const Case cases[] = {
        {0.5f, 0.0f, 0.5f},   {0.5f, 0.0005f, 0.5f}, // within the dead band: linear
        {0.5f, 0.5f, 0.25f},  {0.5f, 1.0f, 0.125f},  // x^(2a + 1)
        {0.5f, -0.5f, 0.75f}, {0.5f, -1.0f, 0.875f}, // 1 - (1 - x)^(1 - 2a)
        {1.5f, 1.0f, 1.0f},   {-1.0f, -1.0f, 0.0f},  // x clamped first
    };
    for (auto& c : cases)
        EXPECT_NEAR (shapeResponse (c.x, c.amount), c.expected, 1e-6f) << c.x << " " << c.amount;
}

TEST (ModuleFrameShaping, SoftDriveKeepsUnityAndSymmetry)
{
    // With no drive, or a negative one, the input has to come back bit for bit, so these
    // comparisons are exact.
    EXPECT_EQ (softDrive (0.37f, 0.0f), 0.37f);
    EXPECT_EQ (softDrive (0.37f, -2.0f), 0.37f);
    EXPECT_NEAR (softDrive (0.5f, 1.0f), 0.98670f, 1e-4f);      // tanh (2.5) / tanh (5)
    EXPECT_EQ (softDrive (0.5f, 3.0f), softDrive (0.5f, 1.0f)); // amount clamped to 1
    for (float d : {0.1f, 0.5f, 1.0f})
    {
        // Dividing by the tanh of the full drive keeps an input of 1 at 1 whatever the amount is.
        EXPECT_NEAR (softDrive (1.0f, d), 1.0f, 1e-6f);
        EXPECT_NEAR (softDrive (-0.3f, d), -softDrive (0.3f, d), 1e-7f);
        EXPECT_GT (softDrive (0.3f, d), 0.3f); // drive lifts small signals
    }
}

TEST (ModuleFrameShaping, PolyBlepMakesTheSawContinuousAtItsWrap)
{
    EXPECT_EQ (polyBlep (0.25f, 0.7f), polyBlep (0.25f, 0.5f)); // increment above 0.5 uses 0.5
    // Half an increment past the wrap the correction is 2 * 0.5 - 0.5^2 - 1 = -0.25. It is -1 at
    // the wrap itself and 0 once the phase is more than one increment away on either side.
    EXPECT_FLOAT_EQ (polyBlep (0.25f, 0.5f), -0.25f);
    EXPECT_EQ (polyBlep (0.5f, 0.1f), 0.0f);
    EXPECT_FLOAT_EQ (polyBlep (0.0f, 0.01f), -1.0f);

    const float dt = 0.01f;
    const auto saw = [dt] (float t) { return 2.0f * t - 1.0f - polyBlep (t, dt); };
    // At phase 0 the naive saw is -1 and the correction -1, which leaves 0. Just before the wrap
    // both are near +1, so the two sides meet.
    EXPECT_NEAR (saw (0.0f), 0.0f, 1e-6f);
    EXPECT_NEAR (saw (0.99999f), 0.0f, 0.005f); // versus a jump of 2 in the naive saw
    // Away from the wrap the naive saw is untouched.
    EXPECT_FLOAT_EQ (saw (0.5f), 0.0f);
    EXPECT_FLOAT_EQ (saw (0.75f), 0.5f);
}

TEST (ModuleFrameScale, NotesSnapToTheNearestScaleNoteLowerFirst)
{
    struct Case
    {
        int note, scale, root, expected;
    };
    // Notes are held within 0 to 127 even with the scale off, which is why 130 gives 127. Scale
    // numbers of 0 and below switch it off. On a tie, as with 61 between 60 and 62 in C major, the
    // lower note is taken.
    const Case cases[] = {
        {61, 1, 0, 60},                                    // C# in C major: the lower neighbour wins
        {-5, 1, 0, 0},   {200, 1, 0, 127}, {70, 0, 3, 70}, // scale off
        {70, -2, 3, 70}, {130, 0, 0, 127}, {66, 4, 0, 67}, // F# in C major pentatonic: F is out, G is in
        {61, 5, 0, 60},                                    // whole tone
        {63, 1, 2, 62},                                    // D major: D# goes down to D
        {61, 6, 0, 60},  {61, 9, 0, 60},                   // harmonic minor for 6 and above
        {68, 2, 0, 68},                                    // A flat is in C minor
        {66, 3, 0, 65},                                    // dorian
    };
    for (auto& c : cases)
        EXPECT_EQ (quantizeNoteToScale (c.note, c.scale, c.root), c.expected)
            << c.note << " " << c.scale << " " << c.root;

    for (int note = 0; note < 128; ++note)
        EXPECT_EQ (quantizeNoteToScale (note, 1, -1), quantizeNoteToScale (note, 1, 11)) << note; // root -1 acts as 11
}

TEST (ModuleFrameSmoother, FirstValueIsTakenAtOnceAndChangesRampOverNSamples)
{
    ParameterSmoother linear;
    EXPECT_EQ (linear.advance (2.0f, 4, false), 2.0f);
    EXPECT_EQ (linear.advance (2.0f, 4, false), 2.0f);

    // From 2 to 6 in four samples is a step of 1 each. The fifth value shows that the output then
    // stays on the target.
    const float ramp[] = {3.0f, 4.0f, 5.0f, 6.0f, 6.0f};
    for (float expected : ramp)
        EXPECT_FLOAT_EQ (linear.advance (6.0f, 4, false), expected);

    ParameterSmoother exponential;
    exponential.advance (100.0f, 3, true);
    // An exponential ramp multiplies by a fixed ratio. From 100 to 800 in three samples the factor
    // is 2 each time.
    const float geometric[] = {200.0f, 400.0f, 800.0f, 800.0f};
    for (float expected : geometric)
        EXPECT_NEAR (exponential.advance (800.0f, 3, true), expected, 1e-3f);
}

TEST (ModuleFrameSmoother, ATargetChangeMidRampRestartsAFullRampFromWhereItStands)
{
    ParameterSmoother s;
    s.advance (0.0f, 4, false);
    s.advance (8.0f, 4, false);                         // 2
    s.advance (8.0f, 4, false);                         // 4
    // The new ramp takes the full four samples and not the two that were left of the old one.
    EXPECT_FLOAT_EQ (s.advance (0.0f, 4, false), 3.0f); // from 4 to 0 in four steps of 1
    EXPECT_FLOAT_EQ (s.advance (0.0f, 4, false), 2.0f);
    EXPECT_FLOAT_EQ (s.advance (0.0f, 4, false), 1.0f);
    EXPECT_EQ (s.advance (0.0f, 4, false), 0.0f);
    EXPECT_EQ (s.samplesLeft, 0);
}

TEST (ModuleFrameSmoother, ABankRampsEachSmootherByItsOwnLaw)
{
    std::vector<ParameterSmoother> bank (2);
    const float start[] = {1.0f, 1.0f};
    // The first call only takes the start values, since a new smoother does not ramp. Bit i of the
    // mask makes smoother i exponential, so here that is the second one, and the ramp lasts two
    // samples.
    advanceSmoothers (bank, start, 2, 0b10);
    const float target[] = {5.0f, 4.0f};
    advanceSmoothers (bank, target, 2, 0b10);
    EXPECT_FLOAT_EQ (bank[0].output, 3.0f); // linear halfway
    EXPECT_FLOAT_EQ (bank[1].output, 2.0f); // exponential halfway: sqrt (4)
}

TEST (ModuleFrameSvf, CoefficientsFollowTheTrapezoidalDesign)
{
    const auto c = makeSvfCoefficients (1000.0f, 0.5f, 1.0f / 48000.0f);
    // The expected values are worked out from the design formulas, with g the tangent of pi times
    // the cutoff over the sample rate and k passed through as given.
    const float g = std::tan (3.1415927f * 1000.0f / 48000.0f);
    EXPECT_FLOAT_EQ (c.g, g);
    EXPECT_FLOAT_EQ (c.k, 0.5f);
    EXPECT_FLOAT_EQ (c.a1, 1.0f / (1.0f + g * (g + 0.5f)));
    EXPECT_FLOAT_EQ (c.a2, g * c.a1);
    EXPECT_FLOAT_EQ (c.a3, g * c.a2);
}

TEST (ModuleFrameSvf, DcPassesTheLowPassAndTheBandPassPeaksAtOneOverK)
{
    const float rate = 48000.0f;
    const auto c = makeSvfCoefficients (1000.0f, 0.5f, 1.0f / rate);

    SvfState dc;
    SvfOutputs out;
    // The run is long enough for the filter to settle, so only the steady state for a constant
    // input is left: all of it in low and none in band or high.
    for (int i = 0; i < 20000; ++i)
        out = dc.step (c, 1.0f);
    EXPECT_NEAR (out.low, 1.0f, 1e-4f);
    EXPECT_NEAR (out.band, 0.0f, 1e-4f);
    EXPECT_NEAR (out.high, 0.0f, 1e-4f);

    SvfState tone;
    float peak = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        const float x = std::sin (2.0f * std::numbers::pi_v<float> * 1000.0f * (float) i / rate);
        const auto y = tone.step (c, x);
        // The first half of the run is skipped so the onset of the tone cannot count as the peak.
        // At the cutoff the band output has gain 1 / k, here 1 / 0.5 = 2.
        if (i > 24000)
            peak = std::max (peak, std::fabs (y.band));
    }
    EXPECT_NEAR (peak, 2.0f, 0.01f);
}

TEST (ModuleFrameSvf, ClampingRemovesNonFiniteStates)
{
    SvfState s{notANumber, 50.0f};
    s.clampStates (20.0f);
    EXPECT_EQ (s.ic1, 0.0f);
    EXPECT_EQ (s.ic2, 20.0f);
}

TEST (ModuleFrameRandom, SlotsAreSeededFromTheirModuleIdAndNeverAtZero)
{
    struct Case
    {
        std::uint32_t moduleId, state;
    };
    // The states are exact, so a change to the hash fails here instead of quietly giving modules
    // new random sequences. Zero has to be avoided because xorshift never leaves it.
    const Case cases[] = {
        {1, 0x1BDCB3D2u},
        {2, 0x95E0ED6Fu},
        {0xCEA35D6Bu, 1u}, // the one id whose hash is 0 takes the nearest non-zero state
    };
    for (auto& c : cases)
        EXPECT_EQ (seedRandomState (c.moduleId), c.state) << c.moduleId;
}

TEST (ModuleFrameRandom, ReadersScaleTheXorshiftSequence)
{
    std::uint32_t state = 1;
    // The unipolar reader divides the low 24 bits of the new state by 2^24, and the bipolar one
    // divides them by 2^23 and takes away 1. So the first stays below 1 and the second runs from
    // -1 to just below 1.
    EXPECT_FLOAT_EQ (nextRandomUnipolar (state), 270369.0f / 16777216.0f); // xorshift32 of 1 is 270369
    EXPECT_EQ (state, 270369u);

    state = 1;
    EXPECT_FLOAT_EQ (nextRandomBipolar (state), 270369.0f / 8388608.0f - 1.0f);

    // A state of 0 is replaced by a fixed constant, and the value comes from that constant itself
    // with no xorshift step before it. The factor below is 2^-23.
    std::uint32_t stuck = 0;
    const float value = nextRandomBipolarReseeding (stuck);
    EXPECT_EQ (stuck, 0x9E3779B9u);
    EXPECT_FLOAT_EQ (value, (float) (0x9E3779B9u & 0xFFFFFFu) * 1.1920930e-7f - 1.0f);

    std::uint32_t seeded = seedRandomState (7);
    for (int i = 0; i < 10000; ++i)
    {
        const float u = nextRandomUnipolar (seeded);
        ASSERT_GE (u, 0.0f);
        ASSERT_LT (u, 1.0f);
        const float b = nextRandomBipolarReseeding (seeded);
        ASSERT_GE (b, -1.0f);
        ASSERT_LT (b, 1.0f);
        ASSERT_NE (seeded, 0u);
    }
}

TEST (ModuleFrameEdges, RisingAndFallingEdgesAtOneVolt)
{
    struct Case
    {
        std::vector<float> input;
        std::vector<Edge> edges;
    };
    const Case cases[] = {
        {{5.0f, 5.0f, 5.0f}, {Edge::rising, Edge::none, Edge::none}}, // high from the first sample
        {{0.0f, 1.0f, 0.99f, 1.0f}, {Edge::none, Edge::rising, Edge::falling, Edge::rising}},
        {{0.5f, 0.9f, -3.0f}, {Edge::none, Edge::none, Edge::none}},
    };
    for (auto& c : cases)
    {
        // Carries the previous sample from call to call. detectEdge compares with it and then
        // overwrites it, so each channel needs its own. Starting at 0 V makes an input that is
        // high from the beginning count as one rising edge.
        float kept = 0.0f; // as a ChannelState starts
        for (size_t i = 0; i < c.input.size(); ++i)
        {
            EXPECT_EQ (detectEdge (c.input[i], kept), c.edges[i]) << "sample " << i;
            EXPECT_EQ (kept, c.input[i]);
        }
    }
    EXPECT_TRUE (isGateHigh (1.0f));
    EXPECT_FALSE (isGateHigh (0.999f));
}

TEST (ModuleFramePhase, PhaseWrapsIntoZeroToOne)
{
    double phase = 0.9;
    // 0.9 + 0.25 is 1.15, and only the fraction is kept.
    advancePhase (phase, 0.25f);
    EXPECT_NEAR (phase, 0.15, 1e-7);
    phase = 0.0;
    advancePhase (phase, phaseIncrement (480.0f, 1.0f / 48000.0f));
    EXPECT_NEAR (phase, 0.01, 1e-7);
    for (int i = 0; i < 1000; ++i)
    {
        advancePhase (phase, 0.37f);
        ASSERT_GE (phase, 0.0);
        ASSERT_LT (phase, 1.0);
    }
}

TEST (ModuleFrameReadout, EveryOrderStoresTheValue)
{
    std::atomic<float> word{0.0f};
    // Acquire is not a valid order for an atomic store, so storeReadout has to store by another
    // one when it is given. Adding the order to the value makes each stored number different, so a
    // store that did nothing would show.
    for (auto order :
         {std::memory_order_relaxed, std::memory_order_release, std::memory_order_seq_cst, std::memory_order_acquire})
    {
        storeReadout (word, 1.5f + (float) order, order);
        EXPECT_EQ (word.load(), 1.5f + (float) order);
    }
}

TEST (ModuleFrameChannelState, NewVoicesStartAtZeroWithNoIndex)
{
    ChannelState channel;
    EXPECT_EQ (channel.phase, 0.0);
    // As an index 0 would be a valid one, so this word starts at -1 to mean none. auxD starts at
    // plain 0.
    EXPECT_EQ (channel.auxC.asInt(), -1);
    EXPECT_EQ (channel.auxD.asUint(), 0u);
    channel.auxE.setFloat (0.25f);
    EXPECT_EQ (channel.auxE.asFloat(), 0.25f);
}

TEST (ModuleFrameDispatch, ATypeNumberPastTheCatalogueProcessesNothing)
{
    Rig rig;
    installTestModules (rig.engine());
    const auto source = rig.add (ModuleType::noise);
    rig.apply();
    const auto probe = rig.watch (source, 1);
    EXPECT_EQ (rig.renderSamples (1).voltages (probe)[0], 10.25f);

    // The type is written straight into the slot, because the number belongs to no module. The
    // probe set up before stays in use, so the same output can be compared before and after.
    rig.slot (source).type = (ModuleType) 97;
    rig.apply();
    const auto out = rig.renderSamples (3);
    // The outputs have to read 0 V and not keep the 10.25 V the module gave before its type
    // changed.
    for (float v : out.voltages (probe))
        EXPECT_EQ (v, 0.0f);
}

TEST (ModuleFrameDispatch, AModuleWhoseOnlyInputIsUnconnectedRunsOneChannel)
{
    Rig rig;
    installTestModules (rig.engine());
    const auto adder = rig.add (ModuleType::attenuverter);
    const auto probe = rig.watch (adder, 0);
    const auto out = rig.renderSamples (2);
    // The count stays at 1 in both samples even though nothing is patched, so the module still
    // runs and gives its output on channel 0.
    EXPECT_EQ (out.channelCounts (probe), (std::vector<int>{1, 1}));
    EXPECT_EQ (out.voltages (probe, 0)[1], 1.0f);
}
