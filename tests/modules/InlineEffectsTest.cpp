// The inline effects rendered through the rig: the fold, the odd and even split, the held steps
// and ticks of the reducer, the divider's edges, squares and tracked frequency, the residues and
// channel counts.

#include "modules/InlineEffects.h"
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
// With 0 V taken as this pitch, log2 (220 / middleC) is -0.25 V, which is how the harmonic press
// test tunes its oscillator to 220 Hz.
constexpr double middleC = 261.62558;

// Sets a module's parameters from index 0 on.
void setParameters (Rig& rig, std::uint32_t moduleId, std::initializer_list<float> values)
{
    // Values go in by position, so their order must match the module's own parameter order. A
    // shorter list leaves the later parameters as they were: the reducer's readout test sets only
    // the first four, and the threshold test only two.
    int index = 0;
    for (float value : values)
        rig.setParameter (moduleId, index++, value);
}
} // namespace

//==============================================================================
TEST (InlineEffectsFoldVoltage, FoldsIntoFiveVoltsWithATwentyVoltPeriod)
{
    const struct
    {
        // The signal is reflected at +5 V and -5 V as often as needed. 6 V is 1 V past the limit
        // and returns to 4 V, 15 V reaches the opposite limit at -5 V, and -26 V is one period
        // from -6 V, which reflects to -4 V.
        float x, expected;
    } cases[] = { { 0.0f, 0.0f },   { 5.0f, 5.0f },  { -5.0f, -5.0f }, { 6.0f, 4.0f },    { -7.0f, -3.0f },
                  { 15.0f, -5.0f }, { 25.0f, 5.0f }, { 35.0f, -5.0f }, { -26.0f, -4.0f }, { 3.25f, 3.25f } };
    for (auto& c : cases)
        EXPECT_FLOAT_EQ (foldVoltage (c.x), c.expected) << c.x;
}

//==============================================================================
TEST (InlineEffectsFoldChamber, MainAndResidueFollowTheFold)
{
    struct Case
    {
        const char* name;
        float x;
        float drive, fold, bias, symmetry, mix, level;
        float foldCv, biasCv, symmetryCv;
        float main, residue;
    };
    // The rows fix the order of the arithmetic. Bias 1 and bias CV 2 add to an input of 1 V for 4
    // V. Fold 0.5 multiplies 2 V by 4.5, and 9 V reflects to 1 V. Residue is folded minus undriven
    // input, times level: drive 4 turns 4 V into 16 V, which folds to -4 V, so residue is -4 - 4 =
    // -8 V. Mix blends only main: at 0.5 and level 0.8, (2 + 1) / 2 x 0.8 = 1.2 V, while residue
    // stays at the full (1 - 2) x 0.8 = -0.8 V.
    const Case cases[] = {
        { "5 V passes unfolded", 5.0f, 1, 0, 0, 0, 1, 1, 0, 0, 0, 5.0f, 0.0f },
        { "symmetry 1 folds the positive half 1.45 times", 2.0f, 1, 0, 0, 1, 1, 1, 0, 0, 0, 2.9f, 0.9f },
        { "and the negative half 0.55 times", -2.0f, 1, 0, 0, 1, 1, 1, 0, 0, 0, -1.1f, 0.9f },
        { "fold 0.5 reflects 9 V to 1 V", 2.0f, 1, 0.5f, 0, 0, 1, 1, 0, 0, 0, 1.0f, -1.0f },
        { "half mix at level 0.8", 2.0f, 1, 0.5f, 0, 0, 0.5f, 0.8f, 0, 0, 0, 1.2f, -0.8f },
        { "fold CV 5 V adds 0.5", 2.0f, 1, 0, 0, 0, 1, 1, 5, 0, 0, 1.0f, -1.0f },
        { "bias and its CV add", 1.0f, 1, 0, 1, 0, 1, 1, 0, 2, 0, 4.0f, 3.0f },
        { "symmetry CV 10 V is symmetry 1", 2.0f, 1, 0, 0, 0, 1, 1, 0, 0, 10, 2.9f, 0.9f },
        { "drive 4 folds 16 V to -4 V", 4.0f, 4, 0, 0, 0, 1, 1, 0, 0, 0, -4.0f, -8.0f },
        { "level 0 is silent", 4.0f, 4, 0, 0, 0, 1, 0, 0, 0, 0, 0.0f, 0.0f },
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto chamber = rig.add (ModuleType::foldChamber);
        // Source output i feeds input i, so the four set calls below address signal, fold CV, bias
        // CV and symmetry CV in the module's input order.
        for (int i = 0; i < 4; ++i)
            rig.connect (source.id(), i, chamber, i);
        source.set (0, c.x);
        source.set (1, c.foldCv);
        source.set (2, c.biasCv);
        source.set (3, c.symmetryCv);
        setParameters (rig, chamber, { c.drive, c.fold, c.bias, c.symmetry, c.mix, c.level });
        const int main = rig.watch (chamber, 0), residue = rig.watch (chamber, 1);
        auto out = rig.renderSamples (2);

        SCOPED_TRACE (c.name);
        EXPECT_NEAR (out.voltages (main).back(), c.main, 1e-5f);
        EXPECT_NEAR (out.voltages (residue).back(), c.residue, 1e-5f);
    }
}

TEST (InlineEffectsFoldChamber, RunsTheWidestOfItsFourInputs)
{
    Rig rig;
    TestSource source (rig);
    auto chamber = rig.add (ModuleType::foldChamber);
    rig.connect (source.id(), 0, chamber, 0);
    // The widest cable goes to the symmetry CV, not the signal, to show that a CV input alone can
    // raise the channel count.
    rig.connect (source.id(), 1, chamber, 3);
    source.set (0, { 1.0f, 2.0f });
    source.set (1, { 0.0f, 0.0f, 0.0f, 10.0f });
    // Fold 0 with full mix and level leaves only the symmetry factor acting on the signal, so each
    // channel's result shows which input values it received.
    setParameters (rig, chamber, { 1, 0, 0, 0, 1, 1 });
    const int main = rig.watch (chamber, 0), residue = rig.watch (chamber, 1);
    auto out = rig.renderSamples (1);

    ASSERT_EQ (out.channelCounts (main).back(), 4);
    ASSERT_EQ (out.channelCounts (residue).back(), 4);
    // The two-channel signal holds its last value for the channels it lacks, so channels 2 and 3
    // also read 2 V. Only channel 3 has 10 V of symmetry CV, which makes it 2 x 1.45 = 2.9 V.
    const float expected[] = { 1.0f, 2.0f, 2.0f, 2.9f };
    for (int n = 0; n < 4; ++n)
        EXPECT_NEAR (out.voltages (main, n).back(), expected[n], 1e-5f) << n;
}

//==============================================================================
TEST (InlineEffectsHarmonicPress, SymmetricPressIsAnOddTanhAndItsResidueIsTheChange)
{
    struct Case
    {
        float x, drive, driveCv;
    };
    // The second and third rows must agree, because a drive CV of 4 V doubles drive 1 to 2. The
    // last row reaches both limits: 8 x 2^5 = 256 is capped at 16, then 0.2 x 20 x 16 = 64 is
    // clamped to 4 before the tanh.
    const Case cases[] = { { 5.0f, 1.0f, 0.0f }, { -3.0f, 2.0f, 0.0f }, { -3.0f, 1.0f, 4.0f }, { 20.0f, 8.0f, 20.0f } };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto press = rig.add (ModuleType::harmonicPress);
        rig.connect (source.id(), 0, press, 0);
        rig.connect (source.id(), 1, press, 1);
        source.set (0, c.x);
        source.set (1, c.driveCv);
        rig.setParameter (press, 0, c.drive);
        const int main = rig.watch (press, 0), odd = rig.watch (press, 1), even = rig.watch (press, 2),
                  residue = rig.watch (press, 3);
        auto out = rig.renderSamples (1);

        // Defaults: symmetry 0, odd level 1, mix 1, level 0.8; the drive is capped at 16.
        const double drive = std::min (c.drive * std::pow (2.0, 0.25 * c.driveCv), 16.0);
        // For 5 V at drive 1 this is 1, so the odd output is 5 x tanh (1) x 0.8, about 3.05 V, and
        // the residue is that minus 4 V, about -0.95 V.
        const double u = std::clamp (0.2 * c.x * drive, -4.0, 4.0);
        const float expectedOdd = (float) (5.0 * std::tanh (u) * 0.8);
        SCOPED_TRACE (std::to_string (c.x) + " V, drive " + std::to_string (drive));
        EXPECT_NEAR (out.voltages (odd).back(), expectedOdd, 1e-4f);
        // The check is for exactly zero: with symmetry 0 the curve is purely odd, and rounding
        // must not leak into the even output. Main can then equal the odd output.
        EXPECT_EQ (out.voltages (even).back(), 0.0f);
        EXPECT_FLOAT_EQ (out.voltages (main).back(), out.voltages (odd).back());
        EXPECT_NEAR (out.voltages (residue).back(), expectedOdd - 0.8f * c.x, 1e-4f);
    }
}

TEST (InlineEffectsHarmonicPress, SymmetryAddsAnEvenPartAtTwiceTheFrequency)
{
    // Both signs are tried because the even part must appear whichever way the curve leans.
    for (float symmetry : { 0.5f, -0.8f })
    {
        Rig rig;
        TestSource source (rig);
        auto vco = rig.add (ModuleType::vco);
        auto press = rig.add (ModuleType::harmonicPress);
        rig.connect (source.id(), 0, vco, 0);
        rig.connect (vco, 0, press, 0);
        source.set (0, (float) std::log2 (220.0 / middleC));
        rig.setParameter (vco, 4, 1.0f); // a 5 V sine
        rig.setParameter (press, 1, symmetry);
        rig.setParameter (press, 3, 1.0f);
        rig.setParameter (press, 4, 0.0f); // dry main
        const int input = rig.watch (vco, 0), main = rig.watch (press, 0), odd = rig.watch (press, 1),
                  even = rig.watch (press, 2);
        auto out = rig.render (0.5);

        SCOPED_TRACE ("symmetry " + std::to_string (symmetry));
        EXPECT_GT (rms (out.voltages (even)), 0.3);
        // An even function gives the same value for a sine and its negation, so it repeats every
        // half cycle and 220 Hz in gives 440 Hz out. The search starts at 300 Hz, which keeps any
        // leaked 220 Hz from being taken as the answer.
        EXPECT_NEAR (fundamentalFrequency (out.voltages (even), 48000.0, 300.0, 1000.0, 4800), 440.0, 1.0);
        EXPECT_NEAR (zeroCrossingFrequency (out.voltages (odd), 48000.0, 4800), 220.0, 0.5);
        // Mix 0: main is the dry input at the level.
        const auto dry = out.voltages (input), pressed = out.voltages (main);
        // A step of 101 samples does not divide the roughly 218-sample period, so the spot checks
        // fall on many different phases of the wave. The 0.8 is the default level, which this test
        // leaves alone.
        for (std::size_t s = 0; s < dry.size(); s += 101)
            ASSERT_FLOAT_EQ (pressed[s], dry[s] * 0.8f) << s;
    }
}

//==============================================================================
TEST (InlineEffectsRasterMill, TwoBitsHoldMinusTenMinusFiveZeroAndFive)
{
    const struct
    {
        // Two bits give four levels 5 V apart. The input is rounded to the nearest one, with
        // halves going away from zero (2.5 V to 5 V, -7.5 V to -10 V). There is no +10 V level, so
        // 10 V and 20 V both stop at 5 V.
        float x, held;
    } cases[] = { { 10.0f, 5.0f }, { 20.0f, 5.0f },  { 7.4f, 5.0f },   { 2.5f, 5.0f },    { 2.4f, 0.0f },
                  { -2.4f, 0.0f }, { -2.5f, -5.0f }, { -7.4f, -5.0f }, { -7.5f, -10.0f }, { -10.0f, -10.0f } };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto mill = rig.add (ModuleType::rasterMill);
        rig.connect (source.id(), 0, mill, 0);
        source.set (0, c.x);
        // Division 1 takes a new value on every sample, so only the rounding to two bits is under
        // test.
        setParameters (rig, mill, { 2, 1, 1, 1, 1, 1 });
        const int main = rig.watch (mill, 0), residue = rig.watch (mill, 1);
        auto out = rig.renderSamples (2);
        EXPECT_FLOAT_EQ (out.voltages (main).back(), c.held) << c.x;
        EXPECT_FLOAT_EQ (out.voltages (residue).back(), c.held - c.x) << c.x;
    }
}

TEST (InlineEffectsRasterMill, TicksEveryDivisionSamplesAndResetMakesItsOwnSampleATick)
{
    Rig rig;
    TestSource source (rig);
    auto mill = rig.add (ModuleType::rasterMill);
    rig.connect (source.id(), 0, mill, 0);
    rig.connect (source.id(), 1, mill, 3);
    setParameters (rig, mill, { 16, 4, 1, 1, 1, 1 });
    const int main = rig.watch (mill, 0), tick = rig.watch (mill, 2);

    std::vector<float> mains, ticks;
    // Each call renders a single sample, and the mill keeps its count and held value between
    // calls. The vectors therefore line up with sample numbers, provided step is called once per
    // sample and in order.
    auto step = [&] (float x, float reset)
    {
        source.set (0, x);
        source.set (1, reset);
        auto out = rig.renderSamples (1);
        mains.push_back (out.voltages (main).back());
        ticks.push_back (out.voltages (tick).back());
    };
    for (int s = 0; s < 10; ++s)
        step (0.5f * (float) s, 0.0f);
    // The ramp would be at 5 V here, so 7 V proves that the reset sample takes in its own input
    // and does not replay an earlier one.
    step (7.0f, 10.0f); // sample 10: reset
    // Reset stays high through these samples to show that only its rising edge counts. A
    // level-sensitive reset would tick on every one of them.
    for (int s = 11; s < 16; ++s)
        step (0.5f * (float) s, 10.0f);

    // The reset restarts the count of four, so the tick due at sample 12 disappears and the next
    // falls at 10 + 4 = 14.
    const std::vector<int> tickSamples = { 0, 4, 8, 10, 14 };
    for (int s = 0; s < 16; ++s)
    {
        const bool isTick = std::find (tickSamples.begin(), tickSamples.end(), s) != tickSamples.end();
        EXPECT_EQ (ticks[(size_t) s], isTick ? 10.0f : 0.0f) << s;
        if (isTick)
        {
            // The tolerance covers 16-bit rounding: steps of 20 V / 65,536 are about 0.0003 V.
            EXPECT_NEAR (mains[(size_t) s], s == 10 ? 7.0f : 0.5f * (float) s, 0.001f) << s;
        }
        else
        {
            // Sample 0 is a tick, so the previous index exists whenever this branch runs.
            EXPECT_FLOAT_EQ (mains[(size_t) s], mains[(size_t) s - 1]) << s;
        }
    }
}

TEST (InlineEffectsRasterMill, ReadoutShowsBitsAndDivisionAfterTheirCvs)
{
    struct Case
    {
        const char* name;
        float bits, division, bitsDepth, rateDepth;
        float bitsCv, rateCv;
        int expectedBits, expectedDivision;
    };
    // The division is multiplied by 2^(-CV x depth / 4) and held to 1 to 128: 64 at -20 V would be
    // 2,048 and stops at 128. Bits gain 0.7 x CV x depth: 12 + 3.5 = 15.5 rounds to 16, 12 - 3.5 =
    // 8.5 rounds to 9, and 4 - 7 = -3 stops at 2.
    const Case cases[] = {
        { "knobs alone", 12, 4, 1, 1, 0, 0, 12, 4 },
        { "+4 V halves the division", 12, 4, 1, 1, 0, 4, 12, 2 },
        { "negative depth doubles it", 12, 4, 1, -1, 0, 4, 12, 8 },
        { "the CV reaches 128", 8, 64, 1, 1, 0, -20, 8, 128 },
        { "and no less than 1", 8, 2, 1, 1, 0, 20, 8, 1 },
        { "bits CV 0.7 bit per volt, rounded", 12, 4, 1, 1, 5, 0, 16, 4 },
        { "bits halves round away from zero", 12, 4, -1, 1, 5, 0, 9, 4 },
        { "bits stop at 2", 4, 4, 1, 1, -10, 0, 2, 4 },
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto mill = rig.add (ModuleType::rasterMill);
        // The rate CV is input 1 and the bits CV input 2, the reverse of the order of the bits and
        // division parameters.
        rig.connect (source.id(), 0, mill, 1);
        rig.connect (source.id(), 1, mill, 2);
        source.set (0, c.rateCv);
        source.set (1, c.bitsCv);
        setParameters (rig, mill, { c.bits, c.division, c.bitsDepth, c.rateDepth });
        const int tick = rig.watch (mill, 2);
        const auto ticks = rig.renderSamples (300).voltages (tick);

        SCOPED_TRACE (c.name);
        // One float carries both numbers, with bits in the multiples of 256: 12 bits at division 4
        // reads 12 x 256 + 4 = 3,076.
        EXPECT_EQ (readoutOf (rig, mill), (float) (c.expectedBits * 256 + c.expectedDivision));
        const auto count = std::count (ticks.begin(), ticks.end(), 10.0f);
        // The first sample ticks, so the count is 300 / division rounded up. Division 128 ticks at
        // samples 0, 128 and 256, which is 3. This confirms that the division shown is also the
        // one running.
        EXPECT_EQ (count, (300 + c.expectedDivision - 1) / c.expectedDivision);
    }
}

//==============================================================================
namespace
{
// undertone-array fed a square of a whole number of samples per half period.
struct DividerRig
{
    // Members are initialised in the order they are declared, and both source and array need a
    // finished rig, so rig must stay first.
    Rig rig;
    TestSource source{ rig };
    std::uint32_t array = rig.add (ModuleType::undertoneArray);
    // Indexed by output number: 0 to 3 are the /2, /3, /4 and /5 dividers, 4 is the mix and 5 the
    // edge pulse.
    std::vector<int> watched;

    DividerRig()
    {
        // Input 0 takes the signal and input 1 the reset. The threshold CV on input 2 stays
        // unplugged until a test connects it.
        rig.connect (source.id(), 0, array, 0);
        rig.connect (source.id(), 1, array, 1);
        for (int o = 0; o < 6; ++o)
            watched.push_back (rig.watch (array, o));
    }

    // One output per sample over the given number of periods.
    std::vector<std::vector<float>> square (int halfPeriod, int periods, float high = 5.0f, float low = -5.0f)
    {
        // Each period starts with its high half, so edge n falls at sample (n - 1) x 2 x
        // halfPeriod of the result. The rig is not reset between calls: a second call carries on
        // from the last low half, with the dividers and timing as they stood.
        std::vector<std::vector<float>> outputs (6);
        for (int p = 0; p < periods; ++p)
            for (float volts : { high, low })
            {
                source.set (0, volts);
                auto out = rig.renderSamples (halfPeriod);
                for (int o = 0; o < 6; ++o)
                {
                    auto v = out.voltages (watched[(size_t) o]);
                    outputs[(size_t) o].insert (outputs[(size_t) o].end(), v.begin(), v.end());
                }
            }
        return outputs;
    }
};
} // namespace

TEST (InlineEffectsUndertoneArray, HundredHertzSquareGivesEdgesHalfFrequencyAndItsReadout)
{
    DividerRig d;
    const auto out = d.square (240, 10);
    const auto& divide2 = out[0];
    const auto& edge = out[5];

    // The first sample already counts as a rising crossing, and its pulse lasts 48 samples, which
    // is 1 ms at 48 kHz.
    for (int s = 0; s < 60; ++s)
        EXPECT_EQ (edge[(size_t) s], s < 48 ? 10.0f : 0.0f) << s;
    EXPECT_EQ (divide2[0], -5.0f);
    // The output flips once per 480-sample input period, starting at -5 V on the first edge, so
    // its own cycle is 960 samples, or 50 Hz.
    for (std::size_t s = 0; s < divide2.size(); ++s)
        ASSERT_EQ (divide2[s], (s / 480) % 2 == 0 ? -5.0f : 5.0f) << s;
    EXPECT_NEAR (zeroCrossingFrequency (divide2, 48000.0), 50.0, 0.01);
    // A 480-sample period is expected to read as a count of 479, about 100.21 Hz. The comparison
    // is tight enough to reject 100 Hz, so a change in how the period is counted shows up here.
    EXPECT_FLOAT_EQ (readoutOf (d.rig, d.array), (float) (48000.0 / 479.0));
}

TEST (InlineEffectsUndertoneArray, DividersFollowTheEdgeCount)
{
    DividerRig d;
    // High and low are both -5 V, so the input is constant, nothing crosses the threshold and the
    // dividers stay at their idle 0 V.
    const auto silent = d.square (10, 1, -5.0f, -5.0f);
    for (int o = 0; o < 4; ++o)
        EXPECT_EQ (silent[(size_t) o].back(), 0.0f) << "before the first edge, output " << o;

    const auto out = d.square (10, 12);
    // Each output depends only on the number of edges so far. Over edges 1 to 5, /3 gives +, -, +,
    // +, - and /5 gives +, +, -, -, +. Twelve edges take /2, /3 and /4 through whole cycles and /5
    // through more than two.
    for (unsigned c = 1; c <= 12; ++c)
    {
        const std::size_t s = (c - 1) * 20; // the sample of edge c
        EXPECT_EQ (out[0][s], (c & 1u) ? -5.0f : 5.0f) << "/2 at edge " << c;
        EXPECT_EQ (out[1][s], c % 3 < 2 ? 5.0f : -5.0f) << "/3 at edge " << c;
        EXPECT_EQ (out[2][s], (c & 2u) ? -5.0f : 5.0f) << "/4 at edge " << c;
        EXPECT_EQ (out[3][s], c % 5 < 3 ? 5.0f : -5.0f) << "/5 at edge " << c;
    }
}

TEST (InlineEffectsUndertoneArray, MixWeighsTheDryInputAndTheDividers)
{
    struct Case
    {
        const char* name;
        float levels[4];
        float dry, mixLevel;
        float expected; // at the first edge with 5 V in: /2 -5, /3 +5, /4 +5, /5 +5
    };
    // The mix is a weighted average times the mix level. With the defaults the weighted sum is -4
    // + 2.75 + 1.75 + 1 + 0.75 = 2.25 V and the weights add up to 2.05. When all weights are 0 the
    // result must be 0 V, not the NaN of 0 / 0.
    const Case cases[] = {
        { "defaults", { 0.8f, 0.55f, 0.35f, 0.2f }, 0.15f, 0.75f, 2.25f / 2.05f * 0.75f },
        { "/2 alone", { 1, 0, 0, 0 }, 0, 1, -5.0f },
        { "dry alone", { 0, 0, 0, 0 }, 1, 0.5f, 2.5f },
        { "all weights 0", { 0, 0, 0, 0 }, 0, 1, 0.0f },
    };
    for (auto& c : cases)
    {
        DividerRig d;
        setParameters (d.rig, d.array,
                       { 0.0f, 0.12f, c.levels[0], c.levels[1], c.levels[2], c.levels[3], c.dry, c.mixLevel });
        const auto out = d.square (5, 1);
        // Reading sample 0 requires the mix to use the divider states already updated by the edge
        // in that same sample.
        EXPECT_NEAR (out[4][0], c.expected, 1e-5f) << c.name;
    }
}

TEST (InlineEffectsUndertoneArray, ResetRestartsTheTrackingAndItsSampleCountsNoEdge)
{
    DividerRig d;
    // Three periods give the tracker whole periods to time, so the readout is above 0 and the
    // later fall to 0 means something.
    d.square (240, 3);
    EXPECT_GT (readoutOf (d.rig, d.array), 0.0f);

    // A reset in the sample of a rising crossing: no edge, no pulse, dividers back to 0 V.
    d.source.set (1, 10.0f);
    const auto out = d.square (240, 1);
    EXPECT_EQ (out[5][0], 0.0f);
    // The last sample is read, 479 samples after the reset, so this also shows that the swallowed
    // crossing is not counted late while the input stays high.
    for (int o = 0; o < 4; ++o)
        EXPECT_EQ (out[(size_t) o].back(), 0.0f) << o;
    EXPECT_EQ (readoutOf (d.rig, d.array), 0.0f);

    // The next crossing is the first edge again.
    const auto next = d.square (240, 1);
    EXPECT_EQ (next[5][0], 10.0f);
    EXPECT_EQ (next[0][0], -5.0f);
}

TEST (InlineEffectsUndertoneArray, ThresholdAndHysteresisPlaceTheCrossings)
{
    struct Case
    {
        float threshold, hysteresis, thresholdCv;
        float high, low;
        bool tracks;
    };
    // The input must reach half the hysteresis above the threshold and drop to half below it. With
    // 0.12 V that is +/-0.06 V, so 0.05 V fails and 0.07 V tracks. At 3 V with 0.5 V the limits
    // are 3.25 V and 2.75 V, so a high of 3.2 V never crosses. In the fifth row 4 V and 2 V land
    // exactly on the limits and must count.
    const Case cases[] = {
        { 0.0f, 0.12f, 0.0f, 0.05f, -0.05f, false }, // within the hysteresis
        { 0.0f, 0.12f, 0.0f, 0.07f, -0.07f, true },
        { 3.0f, 0.5f, 0.0f, 3.3f, 2.7f, true },
        { 3.0f, 0.5f, 0.0f, 3.2f, 2.7f, false },
        { -2.0f, 2.0f, 5.0f, 4.0f, 2.0f, true },   // threshold 3 V from the CV
        { 5.0f, 0.01f, 10.0f, 12.0f, 9.0f, true }, // threshold clamped to 10 V, not 15
    };
    for (auto& c : cases)
    {
        DividerRig d;
        setParameters (d.rig, d.array, { c.threshold, c.hysteresis });
        d.rig.connect (d.source.id(), 2, d.array, 2);
        d.source.set (2, c.thresholdCv);
        d.square (100, 3, c.high, c.low);
        EXPECT_EQ (readoutOf (d.rig, d.array) > 0.0f, c.tracks)
            << c.threshold << " V, " << c.hysteresis << " V, " << c.high << " / " << c.low;
        if (c.tracks)
        {
            // The period is 200 samples and is expected as 199, the same way of counting as 479
            // for 480 in the hundred-hertz test.
            EXPECT_FLOAT_EQ (readoutOf (d.rig, d.array), 48000.0f / 199.0f);
        }
    }
}
