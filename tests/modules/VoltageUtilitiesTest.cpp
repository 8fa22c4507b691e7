// The voltage utilities rendered through the rig: quantized pitches and CHANGE pulse lengths,
// scaled lanes with their sum and extremes, sign splitting, the cascade of the buffered
// multiples, two-input arithmetic under its limit, and the interval fan-out with glide.

#include "support/GateTiming.h"
#include "support/ModuleReadings.h"
#include "support/Rig.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Reads the final sample of a rendered block, so each test can ask only for the settled value. The
// block must hold at least one sample, because back() on an empty sequence is undefined.
float lastOf (const Recording& out, int watchIndex, int channel = 0)
{
    return out.voltages (watchIndex, channel).back();
}
} // namespace

//==============================================================================
TEST (VoltageUtilitiesPitchCompass, QuantizesTheTransposedNoteToTheScale)
{
    // Pitches are in volts with 1 V per octave, root and transpose are in semitones, and note
    // counts semitones with 60 at 0 V.
    struct Case
    {
        const char* name;
        float pitch, transposeCv;
        float root, scale, transpose;
        int note;
    };
    // The transposed pitch becomes a note before the scale applies. In the fourth row 60 + 2 from
    // the CV + 3 from the parameter gives 65, which C major keeps. A note halfway between two
    // scale notes falls to the lower one: 61 goes to 60 in C major, and 63 goes to 62 in the
    // whole-tone row. The top clamp row would otherwise reach 60 + 120 + 24 = 204.
    const Case cases[] = {
        { "C sharp in C major goes down to C", 1.0f / 12.0f, 0.0f, 0.0f, 1.0f, 0.0f, 60 },
        { "scale 0 passes the note through", 1.0f / 12.0f, 0.0f, 0.0f, 0.0f, 0.0f, 61 },
        { "C sharp is in D major", 1.0f / 12.0f, 0.0f, 2.0f, 1.0f, 0.0f, 61 },
        { "transpose and transpose CV add semitones", 0.0f, 2.0f / 12.0f, 0.0f, 1.0f, 3.0f, 65 },
        { "half a semitone rounds away from zero", 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 61 },
        { "whole tone from E flat goes down to D", 3.0f / 12.0f, 0.0f, 0.0f, 5.0f, 0.0f, 62 },
        { "octaves of the input survive", -1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 48 },
        { "far above the keyboard clamps to 127", 10.0f, 0.0f, 0.0f, 0.0f, 24.0f, 127 },
        { "far below clamps to 0", -20.0f, -20.0f, 0.0f, 2.0f, -24.0f, 0 },
    };
    for (auto& c : cases)
    {
        // A new rig for each case keeps the note held from one row from influencing the next.
        Rig rig;
        TestSource source (rig);
        auto compass = rig.add (ModuleType::pitchCompass);
        rig.connect (source.id(), 0, compass, 0);
        rig.connect (source.id(), 1, compass, 1);
        source.set (0, c.pitch);
        source.set (1, c.transposeCv);
        rig.setParameter (compass, 0, c.root);
        rig.setParameter (compass, 1, c.scale);
        rig.setParameter (compass, 2, c.transpose);
        const int pitch = rig.watch (compass, 0);
        auto out = rig.renderSamples (2);

        SCOPED_TRACE (c.name);
        // The output is the quantized note turned back into volts, so note 61 must read 1/12 V and
        // note 48 must read -1 V.
        EXPECT_FLOAT_EQ (lastOf (out, pitch), (float) (c.note - 60) / 12.0f);
        // The readout gives the note number itself, not the voltage.
        EXPECT_EQ (readoutOf (rig, compass), (float) c.note);
    }
}

// One rig runs through three blocks here, and the order matters: each block starts from the note
// and pulse state the previous one left behind.
TEST (VoltageUtilitiesPitchCompass, ChangePulsesOnlyWhenTheQuantizedNoteMoves)
{
    Rig rig;
    TestSource source (rig);
    auto compass = rig.add (ModuleType::pitchCompass);
    rig.connect (source.id(), 0, compass, 0);
    rig.setParameter (compass, 3, 0.002f); // 96 samples at 48 kHz
    const int change = rig.watch (compass, 1);

    source.set (0, 0.0f);
    // The block is far longer than the 96-sample pulse, so the pulse has ended before the next
    // block begins and cannot be mistaken for a new one.
    auto first = rig.renderSamples (1000);
    EXPECT_EQ (highRun (first.voltages (change), 0), 96u) << "the first sample always changes";
    EXPECT_EQ (first.voltages (change)[0], 10.0f);

    source.set (0, 1.0f / 12.0f); // C sharp: still C in C major
    // The input voltage does move here, but 61 quantizes to the 60 already held, so the comparison
    // has to be made on the quantized note and not on the input.
    auto same = rig.renderSamples (1000);
    EXPECT_EQ (highRun (same.voltages (change), 0), 0u);
    // The run measured from sample 0 would miss a pulse that starts later in the block, so every
    // sample is checked as well.
    for (float v : same.voltages (change))
        ASSERT_EQ (v, 0.0f);

    source.set (0, 2.0f / 12.0f); // D
    // The length is changed between pulses and must apply to the next one: 0.001 s at 48 kHz is 48
    // samples.
    rig.setParameter (compass, 3, 0.001f);
    auto moved = rig.renderSamples (1000);
    EXPECT_EQ (highRun (moved.voltages (change), 0), 48u);
}

// Three channels share one cable but each needs its own held note and its own pulse timer. A
// shared one would make channels 0 and 1 pulse when channel 2 moves.
TEST (VoltageUtilitiesPitchCompass, EveryChannelQuantizesAndPulsesOnItsOwn)
{
    Rig rig;
    TestSource source (rig);
    auto compass = rig.add (ModuleType::pitchCompass);
    rig.connect (source.id(), 0, compass, 0);
    source.set (0, { 0.0f, 1.0f / 12.0f, 6.0f / 12.0f });
    const int pitch = rig.watch (compass, 0), change = rig.watch (compass, 1);
    // Every channel pulses on its first sample, so this block lets those pulses run out; otherwise
    // CHANGE would still be high on the channels that are expected to stay silent.
    rig.renderSamples (1000);

    source.set (0, { 0.0f, 1.0f / 12.0f, 7.0f / 12.0f }); // only channel 2 moves (F sharp was F, now G)
    // Two samples are short enough to catch the new pulse on channel 2 while it is still high.
    auto out = rig.renderSamples (2);
    EXPECT_EQ (out.channelCounts (pitch).back(), 3);
    EXPECT_EQ (out.channelCounts (change).back(), 3);
    EXPECT_FLOAT_EQ (lastOf (out, pitch, 0), 0.0f);
    EXPECT_FLOAT_EQ (lastOf (out, pitch, 1), 0.0f);
    EXPECT_FLOAT_EQ (lastOf (out, pitch, 2), 7.0f / 12.0f);
    EXPECT_EQ (lastOf (out, change, 0), 0.0f);
    EXPECT_EQ (lastOf (out, change, 1), 0.0f);
    EXPECT_EQ (lastOf (out, change, 2), 10.0f);
    // The readout follows the first channel: it stays at 60 although channel 2 now holds note 67.
    EXPECT_EQ (readoutOf (rig, compass), 60.0f);
}

//==============================================================================
TEST (VoltageUtilitiesPalette, ScalesAndOffsetsEachLaneWithSumMinimumAndMaximum)
{
    // Each expected lane is input times amount plus offset, held within 20 V either way; sum,
    // minimum and maximum are taken across the four lanes.
    struct Case
    {
        const char* name;
        float inputs[4];
        float amounts[4];
        float offsets[4];
        float lanes[4];
        float sum, minimum, maximum;
    };
    // In the inverted row the lanes are 4 x -0.5 + 1 = -1, 4 x 0.25 = 1, -4 x -1 - 10 = -6 and 0 +
    // 2 = 2, which sum to -4. In the clamping row the first lane would be 30 V and the third -30
    // V, and the lanes as listed add up to 35 V, so the sum needs a clamp of its own.
    const Case cases[] = {
        { "defaults pass the inputs",
          { 1.0f, -2.0f, 3.0f, 0.5f },
          { 1, 1, 1, 1 },
          { 0, 0, 0, 0 },
          { 1.0f, -2.0f, 3.0f, 0.5f },
          2.5f,
          -2.0f,
          3.0f },
        { "inverted and offset",
          { 4.0f, 4.0f, -4.0f, 0.0f },
          { -0.5f, 0.25f, -1.0f, 0.0f },
          { 1.0f, 0.0f, -10.0f, 2.0f },
          { -1.0f, 1.0f, -6.0f, 2.0f },
          -4.0f,
          -6.0f,
          2.0f },
        { "lanes and sum clamp at 20 V",
          { 20.0f, 20.0f, -20.0f, 15.0f },
          { 1, 1, 1, 1 },
          { 10.0f, 0.0f, -10.0f, 0.0f },
          { 20.0f, 20.0f, -20.0f, 15.0f },
          20.0f,
          -20.0f,
          20.0f },
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto palette = rig.add (ModuleType::voltagePalette);
        std::vector<int> outputs;
        // Lane parameters are interleaved: amount at 2k and offset at 2k + 1.
        for (int k = 0; k < 4; ++k)
        {
            rig.connect (source.id(), k, palette, k);
            source.set (k, c.inputs[k]);
            rig.setParameter (palette, 2 * k, c.amounts[k]);
            rig.setParameter (palette, 2 * k + 1, c.offsets[k]);
        }
        // Outputs 0 to 3 are the lanes, followed by sum, minimum and maximum. The watch indices
        // are kept because the recording is addressed by them, not by output number.
        for (int o = 0; o < 7; ++o)
            outputs.push_back (rig.watch (palette, o));
        auto out = rig.renderSamples (1);

        SCOPED_TRACE (c.name);
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ (lastOf (out, outputs[(size_t) k]), c.lanes[k]) << k;
        EXPECT_FLOAT_EQ (lastOf (out, outputs[4]), c.sum);
        EXPECT_FLOAT_EQ (lastOf (out, outputs[5]), c.minimum);
        EXPECT_FLOAT_EQ (lastOf (out, outputs[6]), c.maximum);
    }
}

// Only lane A is patched, with four channels. The other lanes must still spread their constant
// offsets over all four channels, or the combined outputs would be wrong above channel 0.
TEST (VoltageUtilitiesPalette, OneWideInputWidensAllOutputsAndUnpatchedLanesGiveTheirOffset)
{
    Rig rig;
    TestSource source (rig);
    auto palette = rig.add (ModuleType::voltagePalette);
    rig.connect (source.id(), 0, palette, 0);
    source.set (0, { -5.0f, 0.0f, 2.0f, 8.0f });
    rig.setParameter (palette, 3, 1.0f);  // B: offset only
    rig.setParameter (palette, 5, -1.0f); // C
    rig.setParameter (palette, 7, 3.0f);  // D
    std::vector<int> outputs;
    for (int o = 0; o < 7; ++o)
        outputs.push_back (rig.watch (palette, o));
    auto out = rig.renderSamples (1);

    for (int o = 0; o < 7; ++o)
        EXPECT_EQ (out.channelCounts (outputs[(size_t) o]).back(), 4) << o;
    // The fixed lanes give 1, -1 and 3 V, together 3 V. Channel 0 therefore sums to -5 + 3 = -2
    // with minimum -5 and maximum 3, while channel 3 sums to 8 + 3 = 11 with minimum -1 and
    // maximum 8.
    const float minimum[] = { -5.0f, -1.0f, -1.0f, -1.0f };
    const float maximum[] = { 3.0f, 3.0f, 3.0f, 8.0f };
    const float sum[] = { -2.0f, 3.0f, 5.0f, 11.0f };
    for (int n = 0; n < 4; ++n)
    {
        EXPECT_FLOAT_EQ (lastOf (out, outputs[1], n), 1.0f) << n;
        EXPECT_FLOAT_EQ (lastOf (out, outputs[4], n), sum[n]) << n;
        EXPECT_FLOAT_EQ (lastOf (out, outputs[5], n), minimum[n]) << n;
        EXPECT_FLOAT_EQ (lastOf (out, outputs[6], n), maximum[n]) << n;
    }
}

//==============================================================================
TEST (VoltageUtilitiesMirrorLab, SplitsEachLaneIntoPositiveNegativeAbsoluteAndSign)
{
    // The lane value is input times gain plus bias. The negative column holds the size of a
    // negative value as a positive voltage, and sign is a gate of 0 or 10 V.
    struct Case
    {
        float input, gain, bias;
        float positive, negative, absolute, sign;
    };
    // The third row gives 2 x -2 + 1 = -3, so positive is 0 while negative and absolute are 3. The
    // last two rows reach 40 and -40 V before the 20 V bound applies.
    const Case cases[] = {
        { -3.0f, 1.0f, 0.0f, 0.0f, 3.0f, 3.0f, 0.0f },
        { 2.0f, 1.0f, 0.0f, 2.0f, 0.0f, 2.0f, 10.0f },
        { 2.0f, -2.0f, 1.0f, 0.0f, 3.0f, 3.0f, 0.0f },
        { 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }, // 0 V is not positive
        { 15.0f, 2.0f, 10.0f, 20.0f, 0.0f, 20.0f, 10.0f },
        { -15.0f, 2.0f, -10.0f, 0.0f, 20.0f, 20.0f, 0.0f },
    };
    // Every case on every lane: lane k's outputs are 2k, 2k + 1, 8 + 2k and 9 + 2k.
    for (int lane = 0; lane < 4; ++lane)
    {
        // Only the lane under test is patched and set, so a mix-up in port or parameter numbering
        // between lanes shows up as a wrong value.
        for (auto& c : cases)
        {
            Rig rig;
            TestSource source (rig);
            auto mirror = rig.add (ModuleType::mirrorLab);
            rig.connect (source.id(), lane, mirror, lane);
            source.set (lane, c.input);
            rig.setParameter (mirror, 2 * lane, c.gain);
            rig.setParameter (mirror, 2 * lane + 1, c.bias);
            const int positive = rig.watch (mirror, 2 * lane), negative = rig.watch (mirror, 2 * lane + 1),
                      absolute = rig.watch (mirror, 8 + 2 * lane), sign = rig.watch (mirror, 9 + 2 * lane);
            auto out = rig.renderSamples (1);

            SCOPED_TRACE (::testing::Message()
                          << "lane " << lane << ": " << c.input << " V x " << c.gain << " + " << c.bias);
            EXPECT_FLOAT_EQ (lastOf (out, positive), c.positive);
            EXPECT_FLOAT_EQ (lastOf (out, negative), c.negative);
            EXPECT_FLOAT_EQ (lastOf (out, absolute), c.absolute);
            EXPECT_EQ (lastOf (out, sign), c.sign);
            // Negating 0 V yields -0, which compares equal to 0 and would pass the check above, so
            // the sign bit has to be tested separately.
            EXPECT_FALSE (std::signbit (lastOf (out, negative))) << "no -0 V on NEG";
        }
    }
}

// Unlike the palette, a wide input here widens only its own lane; the lanes do not share one
// channel count.
TEST (VoltageUtilitiesMirrorLab, EachLaneKeepsItsOwnChannelCount)
{
    Rig rig;
    TestSource source (rig);
    auto mirror = rig.add (ModuleType::mirrorLab);
    rig.connect (source.id(), 2, mirror, 2);
    source.set (2, { 1.0f, -1.0f, 4.0f });
    rig.setParameter (mirror, 1, 2.0f); // lane A unpatched: its bias alone
    std::vector<int> outputs;
    for (int o = 0; o < 16; ++o)
        outputs.push_back (rig.watch (mirror, o));
    auto out = rig.renderSamples (1);

    for (int o = 0; o < 16; ++o)
    {
        // For lane index 2 the output numbers are 4, 5, 8 + 4 = 12 and 9 + 4 = 13.
        const bool laneC = o == 4 || o == 5 || o == 12 || o == 13;
        EXPECT_EQ (out.channelCounts (outputs[(size_t) o]).back(), laneC ? 3 : 1) << o;
    }
    EXPECT_FLOAT_EQ (lastOf (out, outputs[0]), 2.0f);
    // Output 9 is the sign gate of lane A, high because the bias alone puts that lane at 2 V.
    EXPECT_EQ (lastOf (out, outputs[9]), 10.0f);
    // Channel 1 of lane C is at -1 V, so its negative output reads 1 V and, further down, its sign
    // gate reads 0.
    EXPECT_FLOAT_EQ (lastOf (out, outputs[5], 1), 1.0f);
    EXPECT_FLOAT_EQ (lastOf (out, outputs[12], 2), 4.0f);
    EXPECT_EQ (lastOf (out, outputs[13], 1), 0.0f);
}

//==============================================================================
TEST (VoltageUtilitiesBusBranch, EachBusFollowsTheNearestPatchedInputAbove)
{
    // The twelve outputs form four buses of three. For each bus, sourceOfBus names the input it
    // must copy.
    struct Case
    {
        const char* name;
        bool patched[4];
        int sourceOfBus[4]; // -1: the unpatched input A
    };
    // A bus takes its own input if patched, otherwise that of the bus above. With A and C patched,
    // B copies A and D copies C. With only B patched, bus A has nothing above it and stays silent
    // while C and D copy B.
    const Case cases[] = {
        { "nothing patched", { false, false, false, false }, { -1, -1, -1, -1 } },
        { "only A feeds all twelve", { true, false, false, false }, { 0, 0, 0, 0 } },
        { "C splits the cascade", { true, false, true, false }, { 0, 0, 2, 2 } },
        { "every input its own bus", { true, true, true, true }, { 0, 1, 2, 3 } },
        { "B without A", { false, true, false, false }, { -1, 1, 1, 1 } },
    };
    // The signals have 3, 1, 2 and 4 channels, so a bus that copies the wrong input fails on its
    // channel count as well as on its voltages.
    const std::vector<float> signals[] = {
        { -20.0f, 0.5f, 7.0f }, { 3.0f }, { 1.0f, 2.0f }, { -4.0f, 4.0f, 0.0f, 9.0f }
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto branch = rig.add (ModuleType::busBranch);
        for (int k = 0; k < 4; ++k)
        {
            // The source is set even where no cable is made, so the case depends on the connection
            // alone.
            source.set (k, signals[k]);
            if (c.patched[k])
                rig.connect (source.id(), k, branch, k);
        }
        std::vector<int> outputs;
        for (int o = 0; o < 12; ++o)
            outputs.push_back (rig.watch (branch, o));
        auto out = rig.renderSamples (1);

        SCOPED_TRACE (c.name);
        for (int o = 0; o < 12; ++o)
        {
            // The whole port sample is needed here, since the channel count and flag must be
            // copied along with the voltages.
            const auto& copy = out.ports[(size_t) outputs[(size_t) o]].back();
            // Integer division maps an output to its bus: outputs 0 to 2 give 0, and outputs 9 to
            // 11 give 3.
            const int from = c.sourceOfBus[o / 3];
            // With no source the output is a single channel at 0 V with its flag clear. The
            // continue is required, as -1 must not index the signals.
            if (from < 0)
            {
                EXPECT_EQ (copy.channels, 1) << o;
                EXPECT_EQ (copy.flag, 0) << o;
                EXPECT_EQ (copy.voltages[0], 0.0f) << o;
                continue;
            }
            const auto& signal = signals[from];
            EXPECT_EQ (copy.channels, (int) signal.size()) << o;
            EXPECT_EQ (copy.flag, 1) << o;
            // The comparison is exact because a multiple passes the voltage through without
            // arithmetic.
            for (std::size_t n = 0; n < signal.size(); ++n)
                EXPECT_EQ (copy.voltages[n], signal[n]) << o << " channel " << n;
        }
    }
}

//==============================================================================
TEST (VoltageUtilitiesAlgebra, SixRelationsOfTheScaledInputsWithinTheLimit)
{
    // Each input is first multiplied by its gain, where the gain is the parameter plus a fifth of
    // its CV, kept within -2 to 2. The product is divided by 5. The offset is then added to each
    // relation and the result is held within plus or minus the limit.
    struct Case
    {
        const char* name;
        float a, b, gainACv, gainBCv;
        float gainA, gainB, offset, limit;
        float sum, difference, product, minimum, maximum, distance;
    };
    // In the gain CV row, A gets 1 + 5/5 = 2 and becomes 4 V, and B gets 1 - 2.5/5 = 0.5 and
    // becomes 1 V, so the product is 4 x 1 / 5 = 0.8. In the offset row the product is 3 x -1 / 5
    // + 2 = 1.4. In the last row the difference is -40 - 5 = -45, which stops at -20.
    const Case cases[] = {
        { "5 V and 5 V", 5.0f, 5.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 10.0f, 10.0f, 0.0f, 5.0f, 5.0f, 5.0f, 0.0f },
        { "limit 1 bounds every output", 5.0f, 5.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f,
          0.0f },
        { "offset is added after the relation", 3.0f, -1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 2.0f, 20.0f, 4.0f, 6.0f, 1.4f,
          1.0f, 5.0f, 6.0f },
        { "gain CV adds a fifth of its volts", 2.0f, 2.0f, 5.0f, -2.5f, 1.0f, 1.0f, 0.0f, 20.0f, 5.0f, 3.0f, 0.8f, 1.0f,
          4.0f, 3.0f },
        { "gains clamp to 2", 4.0f, 4.0f, 20.0f, -20.0f, 2.0f, -2.0f, 0.0f, 20.0f, 0.0f, 16.0f, -12.8f, -8.0f, 8.0f,
          16.0f },
        { "negative limit side", -20.0f, 20.0f, 0.0f, 0.0f, 1.0f, 1.0f, -5.0f, 20.0f, -5.0f, -20.0f, -20.0f, -20.0f,
          15.0f, 20.0f },
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto algebra = rig.add (ModuleType::voltageAlgebra);
        // The array order is the module's input order: A, B, gain CV of A, gain CV of B.
        const float inputs[] = { c.a, c.b, c.gainACv, c.gainBCv };
        for (int i = 0; i < 4; ++i)
        {
            rig.connect (source.id(), i, algebra, i);
            source.set (i, inputs[i]);
        }
        rig.setParameter (algebra, 0, c.gainA);
        rig.setParameter (algebra, 1, c.gainB);
        rig.setParameter (algebra, 2, c.offset);
        rig.setParameter (algebra, 3, c.limit);
        std::vector<int> outputs;
        for (int o = 0; o < 6; ++o)
            outputs.push_back (rig.watch (algebra, o));
        auto out = rig.renderSamples (1);

        SCOPED_TRACE (c.name);
        const float expected[] = { c.sum, c.difference, c.product, c.minimum, c.maximum, c.distance };
        // A small tolerance is used because results such as 1.4 and -12.8 have no exact float
        // form.
        for (int o = 0; o < 6; ++o)
            EXPECT_NEAR (lastOf (out, outputs[(size_t) o]), expected[o], 1e-5f) << o;
    }
}

// The five-channel cable goes to the gain CV of B, which has no signal to scale. It must still set
// the width of all six outputs, with the single channel of A repeated on each.
TEST (VoltageUtilitiesAlgebra, ChannelsFollowTheWidestInputIncludingTheGainCvs)
{
    Rig rig;
    TestSource source (rig);
    auto algebra = rig.add (ModuleType::voltageAlgebra);
    rig.connect (source.id(), 0, algebra, 0);
    rig.connect (source.id(), 3, algebra, 3);
    source.set (0, 2.0f);
    source.set (3, { 0.0f, 5.0f, -5.0f, 0.0f, 0.0f });
    std::vector<int> outputs;
    for (int o = 0; o < 6; ++o)
        outputs.push_back (rig.watch (algebra, o));
    auto out = rig.renderSamples (1);
    for (int o = 0; o < 6; ++o)
        EXPECT_EQ (out.channelCounts (outputs[(size_t) o]).back(), 5) << o;
    EXPECT_FLOAT_EQ (lastOf (out, outputs[0], 4), 2.0f); // B is unpatched: a + 0
}

//==============================================================================
namespace
{
// Shared setup for the interval tests. Members are initialized in declaration order, and that
// order is needed: the source and the module need the rig, and the watches need the module's id.
struct LedgerRig
{
    Rig rig;
    TestSource source{ rig };
    std::uint32_t ledger = rig.add (ModuleType::intervalLedger);
    int root = rig.watch (ledger, 0), voiceA = rig.watch (ledger, 1), voiceB = rig.watch (ledger, 2),
        voiceC = rig.watch (ledger, 3), change = rig.watch (ledger, 4);

    // Pitch, shift CV and spread CV are patched and start at 0 V, so a test sets only the inputs
    // it cares about.
    LedgerRig()
    {
        for (int i = 0; i < 3; ++i)
            rig.connect (source.id(), i, ledger, i);
        for (int i = 0; i < 3; ++i)
            source.set (i, 0.0f);
    }
};
} // namespace

TEST (VoltageUtilitiesIntervalLedger, FansThePitchOutIntoRootAndThreeSpreadIntervals)
{
    // The shift column is the expected total in semitones: transpose, plus fine in cents, plus 12
    // per volt of shift CV.
    struct Case
    {
        const char* name;
        float pitch, shiftCv, spreadCv;
        float transpose, fine, spread;
        float shift;
        float voices[3]; // semitones above the root
    };
    // Spread times its CV gives the semitones added to the third voice; the first gets a third of
    // that and the second two thirds. At 2 st/V and 3 V that is 6, so 4, 7 and 12 become 6, 11 and
    // 18. The fourth row shifts by 12 + 0.5 + 1 = 13.5, the last by -24 - 1 - 12 = -37.
    const Case cases[] = {
        { "major triad and octave", 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, { 4.0f, 7.0f, 12.0f } },
        { "spread 2 st/V at 3 V", 0.0f, 0.0f, 3.0f, 0.0f, 0.0f, 2.0f, 0.0f, { 6.0f, 11.0f, 18.0f } },
        { "negative spread", 0.0f, 0.0f, 1.5f, 0.0f, 0.0f, -2.0f, 0.0f, { 3.0f, 5.0f, 9.0f } },
        { "transpose, fine and shift CV", 0.0f, 1.0f / 12.0f, 0.0f, 12.0f, 50.0f, 0.0f, 13.5f, { 4.0f, 7.0f, 12.0f } },
        { "shift down", -1.0f, -1.0f, 0.0f, -24.0f, -100.0f, 0.0f, -37.0f, { 4.0f, 7.0f, 12.0f } },
    };
    for (auto& c : cases)
    {
        LedgerRig l;
        l.source.set (0, c.pitch);
        l.source.set (1, c.shiftCv);
        l.source.set (2, c.spreadCv);
        l.rig.setParameter (l.ledger, 0, c.transpose);
        l.rig.setParameter (l.ledger, 1, c.fine);
        l.rig.setParameter (l.ledger, 5, c.spread);
        auto out = l.rig.renderSamples (2);

        SCOPED_TRACE (c.name);
        // The root takes the shift but not the spread, which moves only the voices.
        const float root = c.pitch + c.shift / 12.0f;
        EXPECT_NEAR (lastOf (out, l.root), root, 1e-5f);
        EXPECT_NEAR (lastOf (out, l.voiceA), root + c.voices[0] / 12.0f, 1e-5f);
        EXPECT_NEAR (lastOf (out, l.voiceB), root + c.voices[1] / 12.0f, 1e-5f);
        EXPECT_NEAR (lastOf (out, l.voiceC), root + c.voices[2] / 12.0f, 1e-5f);
        // The readout shows the shift in semitones without the input pitch: the first row has 1 V
        // at the input and still reads 0.
        EXPECT_NEAR (readoutOf (l.rig, l.ledger), c.shift, 1e-4f);
    }
}

TEST (VoltageUtilitiesIntervalLedger, ClampsRootAndVoicesTo20Volts)
{
    LedgerRig l;
    l.source.set (0, 19.5f);
    // 24 semitones add 2 V, so the root would reach 21.5 V and the third voice, an octave higher,
    // 22.5 V.
    l.rig.setParameter (l.ledger, 0, 24.0f);
    auto out = l.rig.renderSamples (1);
    EXPECT_EQ (lastOf (out, l.root), 20.0f);
    EXPECT_EQ (lastOf (out, l.voiceC), 20.0f);
}

TEST (VoltageUtilitiesIntervalLedger, ChangeFiresOnTheFirstSampleAndOnEveryCentOfMovement)
{
    LedgerRig l;
    l.rig.setParameter (l.ledger, 6, 0.5f); // a glide must not delay the pulse
    auto first = l.rig.renderSamples (500);
    EXPECT_EQ (highRun (first.voltages (l.change), 0), 48u); // 1 ms at 48 kHz

    // One cent is 1/1200 V. The 500 samples before this have outlasted the first pulse, so a high
    // sample here could only come from this move.
    l.source.set (0, 0.5f / 1200.0f); // half a cent: nothing
    auto small = l.rig.renderSamples (100);
    EXPECT_EQ (highRun (small.voltages (l.change), 0), 0u);

    l.source.set (0, 1.0f);
    auto jump = l.rig.renderSamples (100);
    EXPECT_EQ (highRun (jump.voltages (l.change), 0), 48u);
    // With a glide of 0.5 s, or 24000 samples, the first step covers only a tiny part of the volt.
    // The pulse is nevertheless full length from sample 0, so CHANGE must follow the target and
    // not the gliding root.
    EXPECT_LT (jump.voltages (l.root).front(), 0.01f) << "the root glides";
}

// The glide time acts as the time constant: after that time the root has covered 1 - 1/e, about 63
// %, of the step.
TEST (VoltageUtilitiesIntervalLedger, GlideIsAOnePoleTowardsTheTarget)
{
    struct Case
    {
        float glideSeconds;
        float afterGlideTime; // fraction of a 1 V step reached after one glide time
    };
    const Case cases[] = {
        { 0.0f, 1.0f },
        { 0.01f, 1.0f - std::exp (-1.0f) },
        { 0.2f, 1.0f - std::exp (-1.0f) },
    };
    for (auto& c : cases)
    {
        LedgerRig l;
        l.rig.setParameter (l.ledger, 6, c.glideSeconds);
        // One sample at 0 V gives the glide a starting point, so the next block is a true 1 V step
        // and not the module's first value.
        l.rig.renderSamples (1);
        l.source.set (0, 1.0f);
        // 0.01 s gives 480 samples and 0.2 s gives 9600. A glide of 0 would give none, and lastOf
        // needs at least one, hence the lower bound of 1.
        const auto samples = std::max<std::int64_t> (1, std::llround (c.glideSeconds * 48000.0f));
        auto out = l.rig.renderSamples (samples);

        SCOPED_TRACE (c.glideSeconds);
        EXPECT_NEAR (lastOf (out, l.root), c.afterGlideTime, 1e-3f);
        // The voices ride on the glided root.
        EXPECT_NEAR (lastOf (out, l.voiceB) - lastOf (out, l.root), 7.0f / 12.0f, 1e-5f);
    }
}

// Only the spread CV is wide, yet the root and CHANGE, which do not depend on its voltage, must
// also carry four channels.
TEST (VoltageUtilitiesIntervalLedger, WidestInputSetsTheChannelsAndEachGlidesAlone)
{
    LedgerRig l;
    l.source.set (2, { 0.0f, 1.0f, 2.0f, 3.0f });
    l.rig.setParameter (l.ledger, 5, 1.0f);
    auto out = l.rig.renderSamples (1);
    for (int w : { l.root, l.voiceA, l.voiceB, l.voiceC, l.change })
        EXPECT_EQ (out.channelCounts (w).back(), 4);
    for (int n = 0; n < 4; ++n)
    {
        // CHANGE is high on all four channels, since each one counts its own first sample as a
        // change.
        EXPECT_EQ (lastOf (out, l.change, n), 10.0f) << n;
        // At 1 st/V the channels carry 0 to 3 V of spread, so the third voice sits 12, 13, 14 and
        // 15 semitones above a root at 0 V.
        EXPECT_NEAR (lastOf (out, l.voiceC, n), (12.0f + (float) n) / 12.0f, 1e-5f) << n;
    }
}
