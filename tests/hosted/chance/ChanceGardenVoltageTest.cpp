// chance-garden's random voltages: the distribution tables, the scale quantizer, SPREAD and STEPS
// at their ends, DEJA VU loops, the Y divider and the X CLOCK mode.

#include "hosted/chance/ChanceGardenPool.h"
#include "hosted/chance/RandomDistributions.h"
#include "hosted/chance/ScaleQuantizer.h"
#include "support/SampleHash.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

using namespace vemla::orvek;

namespace
{
// Checks the random voltages from the bottom up: first the distribution tables and the quantizer
// on their own, then the voltages a whole module puts out. In each pool frame, entries 3 to 5 are
// X 1 to X 3 and entry 6 is Y, while entry 1 is the T 2 clock that marks the ticks. Garden::run
// reduces each voltage to its list of changes, which suits held values. Tests that need repeated
// values, glides or exact timing call process themselves, sample by sample.
constexpr int rate = 48000;

// X 1, X 2, X 3 and Y at LEVEL 1 (so 1:1 volts), straight through the pool.
struct Garden
{
    std::unique_ptr<ChanceGardenPool> pool = std::make_unique<ChanceGardenPool>();
    ChanceGardenInputs inputs;

    Garden()
    {
        pool->prepare (rate);
        pool->addModule (3);
        inputs.level = 1.0f;
        inputs.rate = 24.0f; // 8 Hz
    }

    // The value each voltage output holds after each of its changes.
    std::array<std::vector<float>, 4> run (int samples, bool xClock = false)
    {
        // Only changes are stored, so a draw equal to the held value leaves no entry, and a
        // position in the list is a count of changes, not of ticks. The memory of the last value
        // starts at 0 V on each call, so a second call would record a held voltage again.
        std::array<std::vector<float>, 4> changes;
        std::array<float, 4> last{}; // the outputs start at 0 V
        for (int i = 0; i < samples; ++i)
        {
            inputs.xClockPatched = xClock;
            // When patched, the X clock is a square of 4800 samples, 10 Hz, which starts high.
            inputs.xClock = xClock && i % 4800 < 2400 ? 1.0f : 0.0f;
            const auto out = pool->process (3, inputs);
            for (size_t k = 0; k < 4; ++k)
            {
                EXPECT_TRUE (std::isfinite (out[3 + k]));
                if (out[3 + k] != last[k])
                    changes[k].push_back (out[3 + k]);
                last[k] = out[3 + k];
            }
        }
        return changes;
    }
};

// Twelve notes a twelfth of a volt apart, all at full weight, so that raising the quantizer's
// amount drops none of them.
ScaleDefinition chromatic()
{
    ScaleDefinition d;
    d.count = 12;
    for (int i = 0; i < 12; ++i)
        d.notes[(size_t) i] = { (float) i / 12.0f, 255 };
    return d;
}
} // namespace

TEST (ChanceGardenDistributions, HalfBiasTablesAreSymmetricAndOrdered)
{
    const auto& tables = randomDistributionTables();
    for (int m = 0; m < 5; ++m)
        for (int h = 0; h < 9; ++h)
        {
            const auto& t = tables[(size_t) m][(size_t) h];
            EXPECT_EQ (t[0], 0.0f);
            EXPECT_EQ (t[128], 1.0f);
            for (int e = 1; e < distributionEntries; ++e)
            {
                // Order is required within each segment only; the step from one segment's last
                // entry to the first of the next is left unchecked.
                if (e % distributionSegment == 0)
                    continue;
                ASSERT_GE (t[(size_t) e], t[(size_t) e - 1]) << m << " " << h << " " << e;
            }
        }
    // Spread 3/4 at bias 1/2 is uniform; spread 0 is tight round 0.5; bias 0 skews low.
    EXPECT_NEAR (tables[4][6][32], 0.25f, 1e-4f);
    // The indices run over bias 0 to 1/2 in eighths and spread 0 to 1 in eighths, and entry e
    // holds the value at probability e / 128. Entry 32 of a uniform table is thus 0.25, and entry
    // 10, at a probability of only 0.08, already sits near 0.5 when the spread is 0.
    EXPECT_NEAR (tables[4][0][10], 0.5f, 0.05f);
    EXPECT_LT (tables[0][4][64], 0.3f);
    for (int e = 0; e <= 128; ++e)
        EXPECT_NEAR (tables[4][3][(size_t) e] + tables[4][3][(size_t) (128 - e)], 1.0f, 1e-4f);
    EXPECT_NEAR (sampleRandomDistribution (1.0f, 0.5f, 0.5f), 1.0f, 1e-6f); // p = 1 reads the end
}

// The tables the plug-in carries are data; they must stay what the distributions give, value for value.
TEST (ChanceGardenDistributions, KeptTablesAreTheComputedOnes)
{
    // Compared as bit patterns, so a difference in the last bit fails, and so does a zero of the
    // other sign.
    const auto computed = computeRandomDistributionTables();
    const auto& kept = randomDistributionTables();
    for (int m = 0; m < 5; ++m)
        for (int h = 0; h < 9; ++h)
            for (int e = 0; e < distributionEntries; ++e)
                ASSERT_EQ (std::bit_cast<std::uint32_t> (computed[(size_t) m][(size_t) h][(size_t) e]),
                           std::bit_cast<std::uint32_t> (kept[(size_t) m][(size_t) h][(size_t) e]))
                    << "bias " << m << ", spread " << h << ", entry " << e;
}

TEST (ChanceGardenDistributions, TablesKeepTheirValues)
{
    // Hashes the entries in a fixed order. It catches a change made to the computation and the
    // kept data together, which the comparison between the two would let through.
    vemla::orvek::testing::SampleHash hash;
    for (const auto& bias : randomDistributionTables())
        for (const auto& table : bias)
            for (float x : table)
                hash.add (x);
    EXPECT_EQ (hash.value(), 0x298b14220b11f588ull);
}

TEST (ChanceGardenQuantizer, NearestNoteOfTheMaskAtEachLevel)
{
    ScaleQuantizer q;
    q.build (chromatic());
    struct Case
    {
        float volts, amount, expected;
    };
    // In semitones, -0.1 V is -1.2 and goes to -1, -0.03 V is -0.36 and goes to 0, and 1.46 V is
    // 17.52 and goes to 18, or 1.5 V. Negative input must go to the nearest note, not toward zero.
    // An amount of 0 returns the voltage as it came.
    for (const Case c : { Case{ -0.1f, 0.2f, -1.0f / 12.0f }, Case{ -0.03f, 0.2f, 0.0f }, Case{ 1.46f, 0.2f, 1.5f },
                          Case{ -1.0f, 0.2f, -1.0f }, Case{ 0.37f, 0.0f, 0.37f } })
        EXPECT_NEAR (q.quantize (c.volts, c.amount), c.expected, 1e-5f) << c.volts;

    // "MAJOR"-like weights: the top level keeps the one full-weight note.
    ScaleDefinition major = chromatic();
    const int weights[12] = { 255, 16, 128, 16, 192, 64, 8, 224, 16, 96, 32, 160 };
    for (int i = 0; i < 12; ++i)
        major.notes[(size_t) i].weight = (std::uint8_t) weights[i];
    // Building again replaces the chromatic scale. With only note 0 left at the top level the
    // choice is between whole volts, so 2.4 goes to 2 and 2.6 to 3.
    q.build (major);
    EXPECT_NEAR (q.quantize (2.4f, 1.0f), 2.0f, 1e-5f);
    EXPECT_NEAR (q.quantize (2.6f, 1.0f), 3.0f, 1e-5f);

    // A one-note scale of weight 0: its upper levels have no note and fall back to whole volts.
    ScaleDefinition unquantized;
    q.build (unquantized);
    EXPECT_NEAR (q.quantize (2.6f, 1.0f), 3.0f, 1e-5f);
}

TEST (ChanceGardenVoltages, SpreadEndsGiveTheBiasOrACoinToss)
{
    Garden g;
    g.inputs.spread = 0.0f;
    g.inputs.bias = 0.3f;
    auto changes = g.run (rate);
    ASSERT_FALSE (changes[1].empty());
    // Bias 0.3 on the range from -5 V to 5 V is -2 V, and without spread no draw may leave it.
    for (float v : changes[1])
        EXPECT_NEAR (v, -5.0f + 10.0f * 0.3f, 1e-4f);

    // X 2's value at each tick of the master clock (T 2 rising), repeats included.
    Garden coin;
    coin.inputs.spread = 1.0f;
    coin.inputs.bias = 0.75f;
    int high = 0, ticks = 0;
    float previousClock = 0.0f;
    for (int i = 0; i < rate * 8; ++i)
    {
        // Steps the pool directly because run would drop repeated values, and a coin toss repeats
        // often. X 2 is read on the very sample where the tick rises, so its new value must
        // already be out by then.
        const auto out = coin.pool->process (3, coin.inputs);
        if (out[1] > 0.5f && previousClock <= 0.5f && i > 0)
        {
            EXPECT_NEAR (std::abs (out[4]), 5.0f, 1e-3f);
            high += out[4] > 0.0f ? 1 : 0;
            ++ticks;
        }
        previousClock = out[1];
    }
    ASSERT_GE (ticks, 60);
    // Around 63 ticks give a standard deviation of about 0.055 for a chance of 0.75, hence the
    // wide tolerance.
    EXPECT_NEAR ((double) high / ticks, 0.75, 0.12);
}

TEST (ChanceGardenVoltages, StepsQuantizeToTheScale)
{
    struct Case
    {
        float steps;
        int scale;
        std::set<int> allowedSemitones;
    };
    for (const Case& c :
         { Case{ 1.0f, 1, { 0 } }, Case{ 1.0f, 4, { 0, 2, 4, 7, 9 } }, Case{ 0.6f, 3, { 0, 2, 3, 5, 7, 8, 10 } } })
    {
        Garden g;
        g.inputs.steps = c.steps;
        g.inputs.scale = c.scale;
        const auto changes = g.run (rate * 2);
        ASSERT_GE (changes[1].size(), 5u);
        for (float v : changes[1])
        {
            const float semitones = v * 12.0f;
            EXPECT_NEAR (semitones, std::round (semitones), 1e-3f);
            // The remainder of a negative number is negative in C++, so 12 is added before the
            // second remainder: -5 semitones become 7, the same note an octave up.
            const int s = ((int) std::lround (semitones) % 12 + 12) % 12;
            EXPECT_TRUE (c.allowedSemitones.count (s)) << v;
        }
    }
}

TEST (ChanceGardenVoltages, DejaVuHalfLoopsXButNotY)
{
    Garden g;
    g.inputs.dejaVu = 0.5f;
    g.inputs.length = 4;
    // At one half the outputs neither glide, as they do below it, nor snap to the scale. Values
    // then practically never repeat by chance, and a position in the list of changes stands for a
    // tick.
    g.inputs.steps = 0.5f;
    const auto changes = g.run (rate * 4);
    const auto& x2 = changes[1];
    ASSERT_GE (x2.size(), 20u);
    for (size_t k = 1; k + 4 < x2.size(); ++k)
        EXPECT_EQ (x2[k], x2[k + 4]) << k;
    std::set<float> ys (changes[3].begin(), changes[3].end());
    // Had Y followed the loop of four, it could show only a handful of different values.
    EXPECT_GT (ys.size(), 6u); // Y keeps drawing new values
    // Y changes once per two ticks of X 2's clock.
    EXPECT_NEAR ((double) changes[3].size(), (double) x2.size() / 2.0, 2.0);
}

TEST (ChanceGardenVoltages, StepsBelowHalfGlide)
{
    Garden g;
    g.inputs.steps = 0.0f; // a full-period glide
    ChanceGardenInputs& in = g.inputs;
    in.level = 1.0f;
    // One period is 6000 samples, so a glide across the whole 10 V moves about 0.0017 V per sample
    // if it is even. The limit of 0.05 V leaves room for a curved glide but catches a plain jump
    // between held values.
    float largestJump = 0.0f, previous = 0.0f;
    for (int i = 0; i < rate * 2; ++i)
    {
        const float v = g.pool->process (3, in)[4];
        if (i > 0)
            largestJump = std::max (largestJump, std::abs (v - previous));
        previous = v;
    }
    EXPECT_LT (largestJump, 0.05f);
}

TEST (ChanceGardenVoltages, ExternalXClockMovesAllThreeTogether)
{
    Garden g;
    const int samples = rate * 2;
    std::array<float, 3> last{};
    int together = 0, apart = 0;
    for (int i = 0; i < samples; ++i)
    {
        g.inputs.xClockPatched = true;
        g.inputs.xClock = i % 4800 < 2400 ? 1.0f : 0.0f;
        const auto out = g.pool->process (3, g.inputs);
        // Exact comparison against the previous sample: if one output moved even a sample before
        // the others, that sample would count as apart.
        const bool changed[3] = { out[3] != last[0], out[4] != last[1], out[5] != last[2] };
        if (i > 0 && (changed[0] || changed[1] || changed[2]))
            (changed[0] && changed[1] && changed[2] ? together : apart) += 1;
        last = { out[3], out[4], out[5] };
    }
    // Two seconds hold 20 clock periods; asking for 15 common moves leaves room for the start.
    EXPECT_GE (together, 15);
    EXPECT_EQ (apart, 0);
}
