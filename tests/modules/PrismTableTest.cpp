// The shared wavetable bank (its families, levels and normalisation, measured by a DFT), the level
// choice and the two reads, and prism-table rendered through the rig: pitch, outputs against the
// bank, sync, smoothing, the display record and channel counts.

#include "modules/PrismTable.h"
#include "modules/dsp/PrismWavetableBank.h"
#include "support/ModuleReadings.h"
#include "support/Rig.h"
#include "support/SignalAnalysis.h"
#include "support/TestSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <set>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
// Checks the wavetable oscillator from the inside out. The bank's tables are first checked on
// their own, by peak, by harmonic content and by phase; the level choice and the two read
// functions are then checked against those tables. The rig tests come last: each patches a module,
// renders some samples, then compares the output voltages with the display record of the final
// sample. Because that record holds the phase and the smoothed settings, the expected voltage can
// be rebuilt by calling the same read functions on the bank.
constexpr double middleC = 261.62558;
// Matches the rig's rate when none is given, so tests that build a plain Rig can measure with this
// constant.
constexpr double rate = 48000.0;

// The values are the bank's family indices, so the order must follow the table layout; they are
// passed straight to table().
enum Family
{
    sine,
    saw,
    square,
    partials
};
// Input indices for rig.connect, so the order has to stay that of the module's own inputs.
enum PrismIn
{
    inPitch,
    inFm,
    inXCv,
    inYCv,
    inWarpCv,
    inSync
};
// Parameter indices for rig.setParameter, in the module's order.
enum PrismParam
{
    pCoarse,
    pFine,
    pX,
    pY,
    pWarp,
    pEdge,
    pFmDepth,
    pLevel,
    pSubLevel
};

// The static pointer holds the bank until the program ends, so table pointers taken from it stay
// valid across tests.
const PrismWavetableBank& bank()
{
    static const auto shared = getPrismWavetableBank();
    return *shared;
}

// Largest absolute sample, so a table whose trough is deeper than its crest is measured by the
// trough.
float peakOf (std::size_t family, std::size_t level)
{
    const float* table = bank().table (family, level);
    float largest = 0.0f;
    for (std::size_t k = 0; k < prismTableLength; ++k)
        largest = std::max (largest, std::fabs (table[k]));
    return largest;
}

// Amplitude of harmonic n of one table.
double harmonicAmplitude (std::size_t family, std::size_t level, int n)
{
    // A one-bin DFT over exactly one cycle, so harmonics don't leak into each other and no window
    // is needed.
    const float* table = bank().table (family, level);
    std::complex<double> sum;
    for (std::size_t k = 0; k < prismTableLength; ++k)
        sum += (double) table[k] * std::polar (1.0, -2.0 * M_PI * n * (double) k / (double) prismTableLength);
    // A real sine splits evenly between bins n and 2048 - n, hence the factor 2: a unit sine sums
    // to 1024 and gives 2 x 1024 / 2048 = 1. The magnitude drops the phase, so the offset of the
    // partials family has no effect here.
    return 2.0 * std::abs (sum) / (double) prismTableLength;
}

// Leaves warp and edge at their defaults, which the tests use as the unbent, unfolded reference.
PrismReadSettings plainSettings (float x, float y, std::size_t lower, std::size_t upper, float fraction)
{
    PrismReadSettings s;
    s.x = x;
    s.y = y;
    s.lowerLevel = lower;
    s.upperLevel = upper;
    s.levelFraction = fraction;
    return s;
}

// x and y differ from each other, so a swap between them would show where the level pair is
// compared with these inputs.
PrismVoiceInputs voiceAt (float hz, float warp = 0.0f, float edge = 0.0f)
{
    PrismVoiceInputs inputs;
    inputs.frequencyHz = hz;
    inputs.warp = warp;
    inputs.edge = edge;
    inputs.x = 0.3f;
    inputs.y = 0.6f;
    inputs.sampleRate = (float) rate;
    return inputs;
}

// A prism-table reading the sine family alone, without warp or edge, at full level.
std::uint32_t addSinePrism (Rig& rig)
{
    // x = 0 and y = 0 is the sine corner of the terrain, and level 1 gives a 5 V amplitude. The
    // parameters are set before the first render, so they apply at once instead of gliding.
    auto id = rig.add (ModuleType::prismTable);
    for (auto [index, value] : { std::pair{ pX, 0.0f }, { pY, 0.0f }, { pEdge, 0.0f }, { pLevel, 1.0f } })
        rig.setParameter (id, index, value);
    return id;
}

PrismSnapshot displayOf (Rig& rig, std::uint32_t id)
{
    return rig.engine().readPrismSnapshot (id).snapshot;
}
} // namespace

//==============================================================================
TEST (PrismTableBank, IsBuiltOnceAndShared)
{
    // Both pointers are held while they are compared, so equal addresses mean one live bank and
    // not reused memory.
    const auto first = getPrismWavetableBank();
    const auto second = getPrismWavetableBank();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first.get(), second.get());
    EXPECT_EQ (first->samples.size(), 4u * 7u * 2048u);
    // Tables lie family by family, then level by level: family 2, level 3 is table 17 and starts
    // at sample 34816.
    EXPECT_EQ (first->table (2, 3), first->samples.data() + (2 * 7 + 3) * 2048);
}

TEST (PrismTableBank, SineFamilyIsOneSineAtEveryLevel)
{
    // A sine has no second harmonic to add, so raising the level must leave the table unchanged.
    for (std::size_t level = 0; level < prismLevelCount; ++level)
    {
        const float* table = bank().table (sine, level);
        for (std::size_t k = 0; k < prismTableLength; ++k)
            ASSERT_NEAR (table[k], std::sin (2.0 * M_PI * (double) k / 2048.0), 1e-6) << level << ", " << k;
    }
}

TEST (PrismTableBank, EachFamilyIsNormalisedByItsLoudestLevel)
{
    // One family shares one divisor across its levels; the peaks therefore show which level set it
    // and how loud the others are beside it.
    struct Case
    {
        Family family;
        std::size_t level;
        float expectedPeak;
        float tolerance;
    };
    // Saw level 0 is a lone sine divided by the 1.827 peak of the 64-harmonic sum, about 0.547.
    // Square works the other way round: levels 0 and 1 both hold only harmonic 1 and peak at 1,
    // while adding odd harmonics flattens the top to 0.926.
    const Case cases[] = {
        { sine, 0, 1.0f, 1e-6f },          { sine, 6, 1.0f, 1e-6f },     { saw, 6, 1.0f, 1e-6f },
        { saw, 0, 1.0f / 1.827f, 0.002f }, { square, 0, 1.0f, 1e-6f },   { square, 1, 1.0f, 1e-6f },
        { square, 6, 0.926f, 0.002f },     { partials, 5, 1.0f, 1e-6f }, { partials, 0, 1.0f / 1.363f, 0.002f },
    };
    for (auto& c : cases)
        EXPECT_NEAR (peakOf (c.family, c.level), c.expectedPeak, c.tolerance) << c.family << ", level " << c.level;
    // No tolerance here: dividing by anything less than the family's largest peak would push some
    // table above 1.
    for (std::size_t family = 0; family < prismFamilyCount; ++family)
        for (std::size_t level = 0; level < prismLevelCount; ++level)
            EXPECT_LE (peakOf (family, level), 1.0f) << family << ", level " << level;
}

TEST (PrismTableBank, LevelsHoldTheirFamilysHarmonicsUpToTwoToTheLevel)
{
    const std::set<int> partialSet{ 1, 3, 7, 11, 17, 29, 47 };
    // Amplitudes relative to harmonic 1, so the family's normalisation cancels out. For the
    // partials, harmonic 3 is 3 to the power -0.58, about 0.529.
    auto expectedRelative = [&] (Family family, int n) -> double
    {
        switch (family)
        {
        case sine:
            return n == 1 ? 1.0 : 0.0;
        case saw:
            return 1.0 / n;
        case square:
            return n % 2 == 1 ? 1.0 / n : 0.0;
        default:
            return partialSet.count (n) ? std::pow ((double) n, -0.58) : 0.0;
        }
    };

    for (Family family : { sine, saw, square, partials })
        for (std::size_t level : { 0u, 2u, 4u, 6u })
        {
            // Level 4 holds harmonics up to 16, and the loop below runs to 28, so it also proves
            // that nothing is left above the cut.
            const int count = 1 << level;
            const double fundamental = harmonicAmplitude (family, level, 1);
            for (int n = 1; n <= std::min (count + 12, 100); ++n)
            {
                const double expected = n <= count ? expectedRelative (family, n) : 0.0;
                ASSERT_NEAR (harmonicAmplitude (family, level, n) / fundamental, expected, 1e-4)
                    << "family " << family << ", level " << level << ", harmonic " << n;
            }
        }
}

TEST (PrismTableBank, PartialsCarryTheirPhaseOffset)
{
    // Level 0 holds the first partial alone: sin (2 pi k / 2048 + 0.173), scaled.
    const float* table = bank().table (partials, 0);
    // The sampled peak stands in for the true amplitude. It can fall at most half a sample from
    // the crest, an error near 1e-6 and well inside the tolerance.
    const float scale = peakOf (partials, 0);
    for (std::size_t k = 0; k < prismTableLength; k += 97)
        EXPECT_NEAR (table[k], scale * std::sin (2.0 * M_PI * (double) k / 2048.0 + 0.173), 1e-5) << k;
}

//==============================================================================
TEST (PrismTableLevels, LevelIsLogTwoOfTheHarmonicsThatFit)
{
    // Expected level, the two tables around it and the blend between them, for a limit of 0.45 x
    // 48000 = 21600 Hz.
    struct Case
    {
        const char* name;
        float hz, warp, edge;
        double expectedLevel;
        std::size_t lower, upper;
        float fraction;
    };
    // The level is log2 of 21600 / hz after warp and edge have reduced that ratio, held to 0..6.
    // At 20 Hz the ratio is 1080, so the level stops at 6 and both tables are 6. At 25000 Hz it is
    // below 1, so the level stops at 0; the upper table is then 1 but has no weight. Warp 0.9
    // gives log2 (20 / 4.6), about 2.12: tables 2 and 3, fraction 0.12.
    const Case cases[] = {
        { "very low: all 64 harmonics", 20.0f, 0.0f, 0.0f, 6.0, 6, 6, 0.0f },
        { "ratio exactly 64", 337.5f, 0.0f, 0.0f, 6.0, 6, 6, 0.0f },
        { "ratio 8 root 2", (float) (21600.0 / (8.0 * std::sqrt (2.0))), 0.0f, 0.0f, 3.5, 3, 4, 0.5f },
        { "ratio 1 with edge and warp", 4320.0f, -0.25f, 0.5f, 0.0, 0, 1, 0.0f },
        { "above the fundamental-only limit", 25000.0f, 0.0f, 0.0f, 0.0, 0, 1, 0.0f },
        { "warp alone divides the ratio by 4.6", 21600.0f / 20.0f, 0.9f, 0.0f, std::log2 (20.0 / 4.6), 2, 3,
          (float) (std::log2 (20.0 / 4.6) - 2.0) },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto inputs = voiceAt (c.hz, c.warp, c.edge);
        const double level = prismMipLevel (inputs, rate);
        EXPECT_NEAR (level, c.expectedLevel, 1e-5);
        const auto pair = prismMipPair (inputs, level);
        EXPECT_EQ (pair.lowerLevel, c.lower);
        EXPECT_EQ (pair.upperLevel, c.upper);
        EXPECT_NEAR (pair.levelFraction, c.fraction, 1e-5f);
        // The pair is the complete set of read settings, so the terrain position, warp and edge
        // must pass through it unchanged.
        EXPECT_EQ (pair.x, inputs.x);
        EXPECT_EQ (pair.y, inputs.y);
        EXPECT_EQ (pair.warp, inputs.warp);
        EXPECT_EQ (pair.edge, inputs.edge);
    }
}

TEST (PrismTableLevels, EdgeAndWarpLowerTheLevelAtOneFrequency)
{
    // At 1000 Hz the plain level is log2 (21.6), about 4.43, which lies below the ceiling of 6, so
    // a small reduction isn't hidden by the clamp.
    double previous = prismMipLevel (voiceAt (1000.0f), rate);
    for (float amount : { 0.1f, 0.3f, 0.6f, 0.9f })
    {
        const double withEdge = prismMipLevel (voiceAt (1000.0f, 0.0f, amount), rate);
        const double withWarp = prismMipLevel (voiceAt (1000.0f, -amount, 0.0f), rate);
        EXPECT_LT (withEdge, previous) << amount;
        EXPECT_LT (withWarp, prismMipLevel (voiceAt (1000.0f), rate)) << amount;
        // Edge is compared with the previous step, so its effect must keep growing; warp is
        // compared only with the unwarped level.
        previous = withEdge;
    }
}

//==============================================================================
TEST (PrismTableRead, TerrainCornersReadEachFamily)
{
    struct Case
    {
        float x, y;
        Family family;
    };
    const Case cases[] = { { 0, 0, sine }, { 1, 0, saw }, { 0, 1, square }, { 1, 1, partials } };
    for (auto& c : cases)
        for (std::size_t level = 0; level < prismLevelCount; ++level)
        {
            // The upper table differs from the lower except at level 6, but fraction 0 must remove
            // it entirely.
            const auto settings = plainSettings (c.x, c.y, level, std::min<std::size_t> (level + 1, 6), 0.0f);
            const float* table = bank().table (c.family, level);
            for (std::size_t k = 0; k < prismTableLength; k += 61)
            {
                // k / 2048 is exact in a double and lands on a stored sample, so no interpolation
                // blurs the result and exact equality can be asked of the full read.
                const double phase = (double) k / 2048.0;
                ASSERT_EQ (readPrismWavetable (bank(), settings, phase), table[k]) << c.family << ", " << k;
                // The plain read's a + (b - a) t need not land exactly on b.
                ASSERT_NEAR (readWavetable (bank(), level, settings.upperLevel, 0.0f, phase, c.x, c.y), table[k],
                             1e-6f);
            }
        }
}

TEST (PrismTableRead, InterpolatesBetweenSamplesLevelsAndFamilies)
{
    const float* saw3 = bank().table (saw, 3);
    const float* saw4 = bank().table (saw, 4);
    const float* sine3 = bank().table (sine, 3);
    const float* sine4 = bank().table (sine, 4);
    // The next index wraps, so sample 2047 blends towards sample 0; tables carry no extra guard
    // sample.
    auto at = [] (const float* t, std::size_t k, float f) { return t[k] + (t[(k + 1) % 2048] - t[k]) * f; };

    for (std::size_t k : { 0u, 700u, 2047u })
    {
        // A quarter of the way between two samples, at the start, in the middle and across the
        // wrap.
        const double phase = ((double) k + 0.25) / 2048.0;
        const float sawValue = at (saw3, k, 0.25f) + (at (saw4, k, 0.25f) - at (saw3, k, 0.25f)) * 0.4f;
        const float sineValue = at (sine3, k, 0.25f) + (at (sine4, k, 0.25f) - at (sine3, k, 0.25f)) * 0.4f;
        // Samples are blended first, then levels, then families. The steps are all linear, so
        // another order would differ only by rounding. With y = 0 only sine and saw have weight.
        const float expected = sineValue + (sawValue - sineValue) * 0.7f;
        EXPECT_NEAR (readPrismWavetable (bank(), plainSettings (0.7f, 0.0f, 3, 4, 0.4f), phase), expected, 1e-6f) << k;
        EXPECT_NEAR (readWavetable (bank(), 3, 4, 0.4f, phase, 0.7f, 0.0f), expected, 1e-6f) << k;
    }
}

TEST (PrismTableRead, OnlyThePhasesFractionCounts)
{
    const auto settings = plainSettings (0.4f, 0.8f, 2, 3, 0.3f);
    for (double phase : { 0.0, 0.1, 0.5, 0.75, 0.999 })
    {
        const float reference = readPrismWavetable (bank(), settings, phase);
        // Whole cycles must drop out on both sides of zero: 0.1 - 1 = -0.9 has to read as 0.1,
        // which needs rounding down and not towards zero. Adding cycles costs a few low bits of
        // the phase, hence the tolerance.
        EXPECT_NEAR (readPrismWavetable (bank(), settings, phase + 3.0), reference, 1e-5f) << phase;
        EXPECT_NEAR (readPrismWavetable (bank(), settings, phase - 1.0), reference, 1e-5f) << phase;
        EXPECT_NEAR (readWavetable (bank(), 2, 3, 0.3f, phase + 5.0, 0.4f, 0.8f), reference, 1e-5f) << phase;
    }
}

TEST (PrismTableRead, WarpBendsThePhaseAroundItsFixedPoints)
{
    struct Case
    {
        float warp;
        double phase;
    };
    // Both signs of warp and both halves of the cycle. Warp 0.9 moves phase 0.25 to about 0.393,
    // and -0.9 moves it to about 0.107.
    const Case cases[] = { { 0.9f, 0.25 }, { -0.9f, 0.25 }, { 0.5f, 0.7 }, { -0.3f, 0.9 } };
    for (auto& c : cases)
    {
        auto warped = plainSettings (0.5f, 0.5f, 4, 5, 0.5f);
        warped.warp = c.warp;
        const auto plain = plainSettings (0.5f, 0.5f, 4, 5, 0.5f);
        // The slope of this curve is 1 + warp x cos (2 pi phase), so with warp held to +-0.9 it
        // stays at or above 0.1 and the phase never runs backwards.
        const double bent = c.phase + std::sin (2.0 * M_PI * c.phase) * c.warp / (2.0 * M_PI);
        EXPECT_NEAR (readPrismWavetable (bank(), warped, c.phase), readPrismWavetable (bank(), plain, bent), 1e-4f);
        // Phases 0 and 0.5 stay where they are.
        EXPECT_NEAR (readPrismWavetable (bank(), warped, 0.5), readPrismWavetable (bank(), plain, 0.5), 1e-6f);
        EXPECT_NEAR (readPrismWavetable (bank(), warped, 0.0), readPrismWavetable (bank(), plain, 0.0), 1e-6f);
    }
}

TEST (PrismTableRead, EdgeFoldsTheMixedWave)
{
    for (float edge : { 0.25f, 1.0f })
        for (double phase : { 0.05, 0.3, 0.61 })
        {
            auto folded = plainSettings (0.8f, 0.2f, 3, 3, 0.0f);
            folded.edge = edge;
            // The unfolded value at the same phase: the fold works on the finished mix of
            // families, not on each table before mixing.
            const float m = readPrismWavetable (bank(), plainSettings (0.8f, 0.2f, 3, 3, 0.0f), phase);
            // Edge sets both the drive into the sine and the share of the folded wave. At edge 1
            // the result is sin (2 pi m), so m = 0.25 gives 1. At edge 0.25 the drive is 0.875 and
            // m = 0.5 gives about 0.62.
            const float expected = m + (std::sin ((1.5f * edge + 0.5f) * (m * 3.1415927f)) - m) * edge;
            EXPECT_NEAR (readPrismWavetable (bank(), folded, phase), expected, 1e-6f) << edge << ", " << phase;
        }
}

TEST (PrismTableRead, PlainReadMatchesTheFullReadWithoutWarpOrEdge)
{
    // A fixed seed repeats the same settings on each run, so a failing index can be reproduced.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::uniform_int_distribution<int> levels (0, 6);
    for (int i = 0; i < 2000; ++i)
    {
        const std::size_t lower = (std::size_t) levels (random);
        const std::size_t upper = std::min<std::size_t> (lower + 1, 6);
        const float fraction = unit (random), x = unit (random), y = unit (random);
        // Covers phases from -3 up to 4, so negative and multi-cycle phases go through both reads
        // too.
        const double phase = (double) unit (random) * 7.0 - 3.0;
        ASSERT_NEAR (readWavetable (bank(), lower, upper, fraction, phase, x, y),
                     readPrismWavetable (bank(), plainSettings (x, y, lower, upper, fraction), phase), 2e-6f)
            << i;
    }
}

//==============================================================================
TEST (PrismTableModule, PitchFollowsOneVoltPerOctaveCoarseFineAndFm)
{
    struct Case
    {
        const char* name;
        float pitchVolts, coarse, fine, fmVolts, fmDepth;
        double expectedHz;
    };
    // Volts, semitones and FM add up as octaves before the exponential. Five volts of FM at depth
    // 1 is one octave, so full depth is 0.2 octave per volt.
    const Case cases[] = {
        { "middle C", 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, middleC },
        { "one volt up, a fifth", 1.0f, 7.0f, 0.0f, 0.0f, 0.0f, 2.0 * middleC * std::pow (2.0, 7.0 / 12.0) },
        { "fine down", 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, middleC * std::pow (2.0, -1.0 / 12.0) },
        { "five volts of fm at full depth", 0.0f, 0.0f, 0.0f, 5.0f, 1.0f, 2.0 * middleC },
        { "five volts of fm at negative depth", 0.0f, 0.0f, 0.0f, 5.0f, -1.0f, middleC / 2.0 },
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto prism = addSinePrism (rig);
        rig.connect (source.id(), 0, prism, inPitch);
        rig.connect (source.id(), 1, prism, inFm);
        source.set (0, c.pitchVolts);
        source.set (1, c.fmVolts);
        // These are set before the first render; later changes would glide and bend the pitch at
        // the start of the measurement.
        rig.setParameter (prism, pCoarse, c.coarse);
        rig.setParameter (prism, pFine, c.fine);
        rig.setParameter (prism, pFmDepth, c.fmDepth);
        const int main = rig.watch (prism, 0), sub = rig.watch (prism, 2);
        auto out = rig.render (1.0);

        SCOPED_TRACE (c.name);
        EXPECT_NEAR (zeroCrossingFrequency (out.voltages (main), rate), c.expectedHz, c.expectedHz * 1e-4);
        EXPECT_NEAR (zeroCrossingFrequency (out.voltages (sub), rate), c.expectedHz / 2.0, c.expectedHz * 1e-4);
        // Readout and display must show the modulated frequency, not just the knobs.
        EXPECT_NEAR (readoutOf (rig, prism), c.expectedHz, c.expectedHz * 1e-5);
        EXPECT_NEAR (displayOf (rig, prism).frequency, c.expectedHz, c.expectedHz * 1e-5);
    }
}

TEST (PrismTableModule, FrequencyIsHeldToOneHertzAndFortyFivePercentOfTheRate)
{
    struct Case
    {
        double rate;
        float pitchVolts, coarse;
        float expectedHz;
    };
    // 5 V plus 48 semitones is nine octaves up, about 134 kHz, so the limit of 0.45 x rate applies
    // and moves with the rate. -20 V and -48 semitones is 24 octaves down, far below the 1 Hz
    // floor.
    const Case cases[] = { { 48000.0, 5.0f, 48.0f, 21600.0f },
                           { 96000.0, 5.0f, 48.0f, 43200.0f },
                           { 48000.0, -20.0f, -48.0f, 1.0f } };
    for (auto& c : cases)
    {
        Rig rig (c.rate);
        TestSource source (rig);
        auto prism = rig.add (ModuleType::prismTable);
        rig.connect (source.id(), 0, prism, inPitch);
        source.set (0, c.pitchVolts);
        rig.setParameter (prism, pCoarse, c.coarse);
        const int main = rig.watch (prism, 0);
        auto out = rig.renderSamples (2000);
        EXPECT_FLOAT_EQ (readoutOf (rig, prism), c.expectedHz) << c.rate;
        EXPECT_LE (peak (out.voltages (main)), 10.0f);
    }
}

TEST (PrismTableModule, MainAndQuadratureAreTheBankReadAQuarterCycleApart)
{
    struct Case
    {
        const char* name;
        float xCv, yCv, warpCv, pitch;
        float expectedX, expectedY, expectedWarp;
    };
    // X and Y move by 0.1 per volt and warp by 0.09: x is 0.25 + 0.5 = 0.75, y is 0.35 - 0.2 =
    // 0.15, warp is 0.45. The last row ends on the limits, as -20 V alone would ask for a warp of
    // -1.8.
    const Case cases[] = {
        { "defaults", 0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.35f, 0.0f },
        { "CV into the terrain", 5.0f, -2.0f, 5.0f, 1.5f, 0.75f, 0.15f, 0.45f },
        { "CV past the limits", 20.0f, 20.0f, -20.0f, -2.0f, 1.0f, 1.0f, -0.9f },
    };
    for (auto& c : cases)
    {
        Rig rig;
        TestSource source (rig);
        auto prism = rig.add (ModuleType::prismTable);
        // Source output i feeds input i. FM, input 1, stays unpatched.
        for (int i : { 0, 2, 3, 4 })
            rig.connect (source.id(), i, prism, i);
        source.set (0, c.pitch);
        source.set (2, c.xCv);
        source.set (3, c.yCv);
        source.set (4, c.warpCv);
        const int main = rig.watch (prism, 0), quadrature = rig.watch (prism, 1);
        auto out = rig.renderSamples (1237);

        SCOPED_TRACE (c.name);
        // The record describes the last rendered sample, which is why the outputs are compared at
        // back().
        const auto d = displayOf (rig, prism);
        EXPECT_FLOAT_EQ (d.x, c.expectedX);
        EXPECT_FLOAT_EQ (d.y, c.expectedY);
        EXPECT_FLOAT_EQ (d.warp, c.expectedWarp);
        EXPECT_FLOAT_EQ (d.edge, 0.15f);
        EXPECT_FLOAT_EQ (d.level, 0.8f);
        EXPECT_FLOAT_EQ (d.subLevel, 0.35f);
        EXPECT_EQ (d.sampleRate, 48000.0f);
        EXPECT_EQ (d.channels, 1);
        EXPECT_EQ (d.valid, 1);

        PrismVoiceInputs inputs;
        inputs.frequencyHz = d.frequency;
        inputs.x = d.x;
        inputs.y = d.y;
        inputs.warp = d.warp;
        inputs.edge = d.edge;
        EXPECT_DOUBLE_EQ (d.mipLevel, prismMipLevel (inputs, rate));
        const auto settings = prismMipPair (inputs, d.mipLevel);
        // 5 V times the default level of 0.8, so the table's full scale is 4 V.
        const float expectedMain = readPrismWavetable (bank(), settings, d.mainPhase) * 5.0f * 0.8f;
        // The quarter cycle is added to the raw phase, before the read bends it. With warp on, the
        // two outputs are therefore not a quarter apart in the table.
        const float expectedQuadrature = readPrismWavetable (bank(), settings, d.mainPhase + 0.25) * 5.0f * 0.8f;
        EXPECT_FLOAT_EQ (out.voltages (main).back(), expectedMain);
        EXPECT_FLOAT_EQ (out.voltages (quadrature).back(), expectedQuadrature);
        EXPECT_EQ (d.main, out.voltages (main).back());
        EXPECT_EQ (d.quadrature, out.voltages (quadrature).back());
        EXPECT_LE (std::max (peak (out.voltages (main)), peak (out.voltages (quadrature))), 10.0f);
    }
}

TEST (PrismTableModule, OnTheSineFamilyQuadratureIsTheCosine)
{
    Rig rig;
    auto prism = addSinePrism (rig);
    const int main = rig.watch (prism, 0), quadrature = rig.watch (prism, 1);
    auto out = rig.render (0.2);
    for (std::size_t k = 0; k < out.numSamples(); ++k)
    {
        const double m = out.voltages (main)[k], q = out.voltages (quadrature)[k];
        // Sine and cosine of one amplitude keep a constant radius; a phase offset that drifted
        // from a quarter cycle would make it ripple.
        ASSERT_NEAR (std::sqrt (m * m + q * q), 5.0, 1e-3) << k;
    }
}

TEST (PrismTableModule, SyncRestartsBothPhasesBeforeTheyAdvance)
{
    Rig rig;
    TestSource source (rig);
    auto prism = addSinePrism (rig);
    rig.connect (source.id(), 0, prism, inSync);
    const int sub = rig.watch (prism, 2);
    // Leaves the main phase near 0.46 and the sub phase near 0.73, so a restart is plain to see.
    rig.renderSamples (1001);
    EXPECT_EQ (displayOf (rig, prism).syncHigh, 0);

    source.set (0, 1.0f); // exactly 1 V is high
    auto out = rig.renderSamples (1);
    const auto d = displayOf (rig, prism);
    // Rounded in float first, as the comparison below allows only a few units in the last place of
    // a double.
    const double increment = (double) (261.62558f * (1.0f / 48000.0f));
    EXPECT_EQ (d.syncHigh, 1);
    // The phase is one increment and not zero, because the reset comes before this sample's
    // advance.
    EXPECT_DOUBLE_EQ (d.mainPhase, increment);
    EXPECT_DOUBLE_EQ (d.subPhase, increment / 2.0);
    // The sub's phase is half an increment, so its angle is pi x increment; 0.35 is the default
    // sub level.
    EXPECT_NEAR (out.voltages (sub)[0], 5.0 * 0.35 * std::sin (M_PI * increment), 1e-5);

    // Held high: no further edge.
    rig.renderSamples (1);
    // A second trigger would have put the phase back to one increment.
    EXPECT_DOUBLE_EQ (displayOf (rig, prism).mainPhase, 2.0 * increment);
}

TEST (PrismTableModule, SubIsAPureSineAnOctaveDownAtItsOwnLevel)
{
    Rig rig;
    auto prism = rig.add (ModuleType::prismTable);
    rig.setParameter (prism, pSubLevel, 0.6f);
    const int sub = rig.watch (prism, 2);
    auto out = rig.render (1.0);
    // 5 V x 0.6. The main level stays at its default of 0.8, so a sub that also passed through it
    // would peak at 2.4 V.
    EXPECT_NEAR (peak (out.voltages (sub)), 3.0f, 1e-3f);
    EXPECT_NEAR (rms (out.voltages (sub)), 3.0 / std::sqrt (2.0), 2e-3);
    EXPECT_NEAR (zeroCrossingFrequency (out.voltages (sub), rate), middleC / 2.0, 1e-3);
}

TEST (PrismTableModule, ParametersGlideOverTheFiveMillisecondRamp)
{
    Rig rig;
    auto prism = addSinePrism (rig);
    const int main = rig.watch (prism, 0);
    rig.renderSamples (100);
    // The first value was taken at once.
    EXPECT_FLOAT_EQ (displayOf (rig, prism).level, 1.0f);

    rig.setParameter (prism, pLevel, 0.0f);
    rig.setParameter (prism, pX, 1.0f);
    // 120 samples are 2.5 ms, half of the 240-sample ramp, so both values stand midway: the ramp
    // is linear.
    rig.renderSamples (120);
    EXPECT_NEAR (displayOf (rig, prism).level, 0.5f, 1e-5f);
    EXPECT_NEAR (displayOf (rig, prism).x, 0.5f, 1e-5f);

    auto out = rig.renderSamples (120);
    // Exact equality: the ramp must end on its target and not merely approach it, or a closed
    // level would leave a faint signal.
    EXPECT_EQ (displayOf (rig, prism).level, 0.0f);
    EXPECT_EQ (displayOf (rig, prism).x, 1.0f);
    EXPECT_EQ (out.voltages (main).back(), 0.0f);
    EXPECT_GT (std::fabs (out.voltages (main)[0]), 0.0f);
}

TEST (PrismTableModule, OneChannelPitchWithFourChannelSyncGivesFourVoicesSyncedApart)
{
    Rig rig;
    TestSource source (rig);
    auto prism = rig.add (ModuleType::prismTable);
    rig.connect (source.id(), 0, prism, inPitch);
    rig.connect (source.id(), 1, prism, inSync);
    source.set (0, 0.5f);
    // Four channels of 0 V set the voice count before any sync edge arrives.
    source.set (1, { 0.0f, 0.0f, 0.0f, 0.0f });
    const int outputs[] = { rig.watch (prism, 0), rig.watch (prism, 1), rig.watch (prism, 2) };
    rig.renderSamples (333);
    // Only channel 2 rises, so only that voice restarts.
    source.set (1, { 0.0f, 0.0f, 10.0f, 0.0f });
    auto out = rig.render (0.5);

    for (int w : outputs)
        EXPECT_EQ (out.channelCounts (w).back(), 4);
    EXPECT_EQ (displayOf (rig, prism).channels, 4);
    // Voices with the same pitch and history must match sample for sample, which also shows that
    // the single pitch channel reaches them all.
    for (int n : { 1, 3 })
        EXPECT_EQ (out.voltages (outputs[0], n), out.voltages (outputs[0], 0)) << n;
    EXPECT_NE (out.voltages (outputs[0], 2), out.voltages (outputs[0], 0));
    // Half a volt is half an octave. The synced voice must have this pitch too, though its phase
    // differs.
    const double expected = middleC * std::sqrt (2.0);
    EXPECT_NEAR (zeroCrossingFrequency (out.voltages (outputs[2], 2), rate), expected / 2.0, expected * 1e-3);
}

TEST (PrismTableModule, PreparingRestartsTheVoicesAndTheDisplay)
{
    Rig rig;
    auto prism = rig.add (ModuleType::prismTable);
    rig.renderSamples (500);
    ASSERT_EQ (displayOf (rig, prism).valid, 1);

    rig.prepare (44100.0);
    // Preparing clears the record at once, and it stays invalid until something is rendered.
    EXPECT_EQ (displayOf (rig, prism).valid, 0);
    rig.renderSamples (1);
    const auto d = displayOf (rig, prism);
    // One increment at the new rate: the phase restarted from zero and nothing of the 500 earlier
    // samples remains.
    EXPECT_DOUBLE_EQ (d.mainPhase, (double) (261.62558f * (float) (1.0 / 44100.0)));
    EXPECT_EQ (d.sampleRate, 44100.0f);
}
