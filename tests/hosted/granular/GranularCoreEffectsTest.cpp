// The granular core's building blocks: tables, the half-rate filter, the FFT and the effects
// that run on the wet block.

#include "hosted/granular/CoreEffects.h"
#include "hosted/granular/GranularCore.h"
#include "hosted/granular/GranularTables.h"
#include "hosted/granular/HalfRateFilter.h"
#include "hosted/granular/SpectralFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace vemla::orvek;

TEST (GranularTables, SpectralWindowKeepsItsListedRowsAndOverlapProperties)
{
    const auto& w = granularTables().spectralWindow;
    EXPECT_EQ (w[0], 0.0f);
    EXPECT_FLOAT_EQ (w[2048], 1.0f);
    EXPECT_NEAR (w[1024], 0.7071068f, 1e-6f);
    const std::pair<int, float> rows[] = { { 1, 0.00017258f },  { 64, 0.0306639f },   { 256, 0.1640640f },
                                           { 512, 0.3598668f }, { 1536, 0.9330037f }, { 2000, 0.9997688f } };
    for (const auto& [i, v] : rows)
        EXPECT_NEAR (w[(std::size_t) i], v, 0.005f) << "row " << i;
    for (int i = 1; i < 2048; ++i)
    {
        // The window mirrors around 2048, so index 0 has no partner and is left out. The squares
        // of two points half a window apart add up to 1, as at 1024, where both are 0.7071;
        // windowing twice at that overlap therefore keeps the level.
        ASSERT_EQ (w[(std::size_t) i], w[(std::size_t) (4096 - i)]) << i;
        ASSERT_NEAR (w[(std::size_t) i] * w[(std::size_t) i] + w[(std::size_t) i + 2048] * w[(std::size_t) i + 2048],
                     1.0f, 1e-5f)
            << i;
    }
}

TEST (GranularTables, LookupTablesHaveTheirEndpoints)
{
    const auto& t = granularTables();
    EXPECT_EQ (t.grainSize[0], 1024.0f);
    EXPECT_EQ (t.grainSize[256], 16384.0f);
    EXPECT_EQ (t.arcsine[0], 0);
    // A full turn is 65,536 here, so a twelfth is 5,461.3, stored as 5,461. The quarter turn at
    // the last entry is held at 16,383, one below 16,384.
    EXPECT_EQ (t.arcsine[256], 5461); // asin(0.5) = 1/12 turn
    EXPECT_EQ (t.arcsine[512], 16383);
    // The peak at entry 256 means that 1,024 entries make one full turn of the sine.
    EXPECT_NEAR (t.sine[256], 1.0f, 1e-7f);
    EXPECT_NEAR (t.ramp[2048], 0.5f, 1e-6f);
    EXPECT_NEAR (t.ramp[4096], 1.0f, 1e-7f);
}

TEST (GranularWetDry, GainsAreEqualPowerWithTheirEnds)
{
    // The step of 1/64 is exact in binary, so the loop does reach 1.0.
    for (float v = 0.0f; v <= 1.0f; v += 1.0f / 64.0f)
    {
        const auto [wet, dry] = granularWetDryGains (v);
        // The squares add up to 0.5 rather than 1, because neither gain goes above 0.7071; in the
        // middle both are 0.5. The pair is ordered wet, then dry.
        EXPECT_NEAR (wet * wet + dry * dry, 0.5f, 0.003f) << v;
    }
    EXPECT_EQ (granularWetDryGains (-1.0f), std::make_pair (0.0f, 0.7071068f));
    EXPECT_EQ (granularWetDryGains (0.0f), std::make_pair (0.0f, 0.7071068f));
    EXPECT_EQ (granularWetDryGains (1.0f), std::make_pair (0.7071068f, 0.0f));
    EXPECT_EQ (granularWetDryGains (0.5f), std::make_pair (0.5f, 0.5f));
}

TEST (HalfRateFilter, DecimatorPassesDcAtUnityAndTheInterpolatorPhasesKeepTheirGains)
{
    double even = 0.0, odd = 0.0;
    // Interpolating by two places a zero between input samples, so an output sample meets either
    // the even taps or the odd ones, never both. Their sums are kept apart for that reason.
    for (int t = 0; t < halfRateTapCount; ++t)
        ((t % 2) == 0 ? even : odd) += halfRateTaps[(std::size_t) t];

    HalfRateFilter decimator, interpolator;
    std::vector<float> ones (64, 1.0f), half (32), doubled (128);
    // Several blocks are run so that the filters' histories hold nothing but ones by the time the
    // last block is checked.
    for (int block = 0; block < 4; ++block)
    {
        decimator.decimate (ones.data(), half.data(), 32);
        interpolator.interpolate (ones.data(), doubled.data(), 32);
    }
    EXPECT_NEAR (half[30], 1.0f, 1e-4f);
    EXPECT_NEAR (half[31], 1.0f, 1e-4f);
    // The two phases are not matched to 1: each is twice its own taps' sum.
    EXPECT_NEAR (doubled[124], 2.0 * even, 1e-5);
    // The blocks are interleaved stereo, so indices 124 and 126 are the left side of output frames
    // 62 and 63, one from each phase.
    EXPECT_NEAR (doubled[126], 2.0 * odd, 1e-5);
    // This pins the mismatch itself: scaling the two phases to equal gain would fail here, even
    // though DC would then pass more evenly.
    EXPECT_GT (std::abs (2.0 * even - 1.0), 0.005);
}

TEST (SpectralFft, RoundTripGivesNTimesTheInputAndBinsAreWhereExpected)
{
    for (const int bits : { 4, 12 })
    {
        const int n = 1 << bits;
        std::vector<float> x (n), a (n), b (n), back (n);
        for (int i = 0; i < n; ++i)
            x[(std::size_t) i] =
                (float) (std::sin (0.37 * i) + 0.25 * std::cos (2.0 * std::numbers::pi * 3 * i / n) + (i % 7) * 0.01);
        a = x;
        fftForward (a.data(), b.data(), bits);
        fftInverse (b.data(), back.data(), bits);
        // Neither direction divides by the length, so a round trip returns n times the input, and
        // the tolerance grows with n as well. A caller has to scale by 1/n.
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (back[(std::size_t) i], (float) n * x[(std::size_t) i], 2e-3f * (float) n) << bits << " " << i;
    }

    // A cosine at bin 5 and a sine at bin 9: real part N/2 at 5, imaginary part -N/2 at 9.
    const int n = 64;
    std::vector<float> x (n), spectrum (n);
    for (int i = 0; i < n; ++i)
        x[(std::size_t) i] =
            (float) (std::cos (2.0 * std::numbers::pi * 5 * i / n) + std::sin (2.0 * std::numbers::pi * 9 * i / n));
    // The last argument is the power of two, 6 for 64 points. Real parts fill the first half of
    // the spectrum, and the imaginary part of bin k is at 32 + k.
    fftForward (x.data(), spectrum.data(), 6);
    EXPECT_NEAR (spectrum[5], 32.0f, 1e-3f);
    EXPECT_NEAR (spectrum[32 + 9], -32.0f, 1e-3f);
    EXPECT_NEAR (spectrum[9], 0.0f, 1e-3f);
    EXPECT_NEAR (spectrum[0], 0.0f, 1e-3f);
}

TEST (CoreFilter, ResetValuesAndTheClampLimitStayFinite)
{
    CoreFilter f;
    f.s1 = 3.0f;
    f.reset();
    EXPECT_EQ (f.g, 0.03142751f);
    EXPECT_EQ (f.r, 0.01f);
    // The three coefficients belong together: h agrees with 1 / (1 + r x g + g x g), which is
    // about 0.9987 for these values.
    EXPECT_EQ (f.h, 0.9986998f);
    EXPECT_EQ (f.s1, 0.0f);

    f.setCutoff (0.499f, 1.0f);
    std::vector<float> x (256);
    // Alternating signs make the highest frequency the rate can carry, right beside a cutoff of
    // 0.499 of the rate.
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = (i % 2) == 0 ? 1.0f : -1.0f;
    std::vector<float> low (x.size()), high (x.size());
    f.processLowPass (x.data(), low.data(), 256, 1);
    f.reset();
    // The cutoff is set again after the reset so that the high-pass run has the same settings as
    // the low-pass one.
    f.setCutoff (0.499f, 1.0f);
    f.processHighPass (x.data(), high.data(), 256, 1);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_TRUE (std::isfinite (low[i]) && std::isfinite (high[i]));
}

TEST (CoreFilter, HighPassBlocksDcAndLowPassKeepsIt)
{
    CoreFilter low, high;
    low.setCutoff (200.0f / 32000.0f, 1.0f);
    high.setCutoff (200.0f / 32000.0f, 1.0f);
    // At 32 kHz, 4,000 samples are 25 periods of the 200 Hz cutoff, long enough for the last
    // sample to show the settled value.
    std::vector<float> dc (4000, 0.5f), lo (4000), hi (4000);
    low.processLowPass (dc.data(), lo.data(), 4000, 1);
    high.processHighPass (dc.data(), hi.data(), 4000, 1);
    EXPECT_NEAR (lo.back(), 0.5f, 1e-3f);
    EXPECT_NEAR (hi.back(), 0.0f, 1e-3f);
}

TEST (TextureDiffuser, AmountZeroPassesTheInputWhileTheRingFills)
{
    // The ring starts out full of ones so that the check below can tell that attaching clears it.
    std::vector<float> ring (TextureDiffuser::ringSize, 1.0f);
    TextureDiffuser d;
    d.attach (ring.data());
    for (float v : ring)
        ASSERT_EQ (v, 0.0f);
    d.setAmount (0.0f);
    std::vector<float> block (64);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = 0.01f * (float) i;
    const auto input = block;
    d.process (block.data(), 32);
    EXPECT_EQ (block, input);
    // The ring is written even at amount 0, so raising the amount later brings in recent audio
    // instead of silence.
    EXPECT_TRUE (std::any_of (ring.begin(), ring.end(), [] (float v) { return v != 0.0f; }));

    // Fully in, an impulse spreads into a decaying tail on its own side.
    d.setAmount (1.0f);
    std::vector<float> impulse (2 * 4096, 0.0f);
    // Attaching again empties the ring of the earlier block, so what is counted below comes from
    // the impulse alone.
    d.attach (ring.data());
    impulse[0] = 1.0f;
    d.process (impulse.data(), 4096);
    int nonZeroLeft = 0;
    for (int k = 0; k < 4096; ++k)
        nonZeroLeft += std::abs (impulse[(std::size_t) (2 * k)]) > 1e-6f;
    EXPECT_GT (nonZeroLeft, 20);
}

TEST (LoopPitchShifter, RatioOneHoldsItsPhaseAndDelaysTheInput)
{
    std::vector<std::int16_t> ring (LoopPitchShifter::ringSize);
    LoopPitchShifter s;
    s.attach (ring.data());
    s.setRatio (1.0f);
    std::vector<float> block (2 * 4096, 0.0f);
    block[0] = 0.5f;   // left impulse
    block[3] = -0.25f; // right impulse one frame later
    s.process (block.data(), 4096);
    EXPECT_EQ (s.getPhase(), 1.0f);
    // Phase 1: tap e (gain 0) at 2,047 frames, tap f (gain 1) at 1,023.5 frames.
    EXPECT_NEAR (block[2 * 1023], 0.25f, 1e-4f);
    // A delay of 1,023.5 frames falls between two samples, so linear interpolation splits each
    // impulse evenly over two frames: 0.5 becomes 0.25 twice, and the right one, a frame later,
    // -0.125 twice.
    EXPECT_NEAR (block[2 * 1024], 0.25f, 1e-4f);
    EXPECT_NEAR (block[2 * 1024 + 1], -0.125f, 1e-4f);
    EXPECT_NEAR (block[2 * 1025 + 1], -0.125f, 1e-4f);
    float elsewhere = 0.0f;
    for (int k = 0; k < 4096; ++k)
        if (k < 1023 || k > 1025)
            elsewhere = std::max (
                { elsewhere, std::abs (block[(std::size_t) (2 * k)]), std::abs (block[(std::size_t) (2 * k + 1)]) });
    // Exact zero also shows that the block is replaced by the delayed signal, with neither the dry
    // impulse nor the muted tap left in it.
    EXPECT_EQ (elsewhere, 0.0f);
}

TEST (LoopPitchShifter, AnOctaveUpDoublesTheFrequency)
{
    std::vector<std::int16_t> ring (LoopPitchShifter::ringSize);
    LoopPitchShifter s;
    s.attach (ring.data());
    s.setRatio (2.0f);
    for (int i = 0; i < 200; ++i)
        s.followSize (0.9f);
    const int frames = 32000;
    std::vector<float> block (2 * frames);
    for (int k = 0; k < frames; ++k)
        block[(std::size_t) (2 * k)] = block[(std::size_t) (2 * k + 1)] =
            0.5f * (float) std::sin (2.0 * std::numbers::pi * 200.0 * k / 32000.0);
    s.process (block.data(), frames);
    std::vector<float> left (frames);
    for (int k = 0; k < frames; ++k)
        left[(std::size_t) k] = block[(std::size_t) (2 * k)];
    // Count zero crossings of the second half (splices add few).
    int crossings = 0;
    for (int k = frames / 2 + 1; k < frames; ++k)
        crossings += (left[(std::size_t) k - 1] < 0.0f) != (left[(std::size_t) k] < 0.0f);
    // A cycle crosses zero twice and the half counted lasts 0.5 s, so dividing by both gives
    // hertz: 400 crossings are 400 Hz, twice the 200 Hz input.
    EXPECT_NEAR (crossings / 2.0 / 0.5, 400.0, 30.0);
}

TEST (TextureReverb, AmountZeroLeavesTheSignalAndLargeValuesClipInItsMemory)
{
    std::vector<std::int16_t> ring (TextureReverb::ringSize);
    TextureReverb r;
    r.attach (ring.data());
    r.setParameters (0.0f, 0.2f, 0.98f, 0.7f, 0.6f);
    std::vector<float> block (64);
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = (float) std::sin (0.1 * (double) i) * 100.0f;
    const auto input = block;
    r.process (block.data(), 32);
    EXPECT_EQ (block, input);
    // The memory's full scale is 8, so 20 must stop at the largest 16-bit value instead of
    // wrapping to a negative one. The output can still match exactly, since amount 0 takes nothing
    // from the memory.
    EXPECT_EQ (*std::max_element (ring.begin(), ring.end()), 32767); // 100 x 0.2 = 20, above 8

    // With amount, an impulse leaves a long, finite tail.
    r.attach (ring.data());
    r.setParameters (0.54f, 0.2f, 0.98f, 0.7f, 0.6f);
    std::vector<float> tail (2 * 32000, 0.0f);
    tail[0] = tail[1] = 1.0f;
    r.process (tail.data(), 32000);
    float late = 0.0f;
    for (int k = 16000; k < 32000; ++k)
    {
        // This check has to stand on its own: std::max keeps its first argument when the second is
        // NaN, so the peak below would hide one.
        ASSERT_TRUE (std::isfinite (tail[(std::size_t) (2 * k)]));
        late = std::max (late, std::abs (tail[(std::size_t) (2 * k)]));
    }
    // The peak is taken from 0.5 s on: the lower bound shows that the tail is still sounding, the
    // upper one that the feedback has not built up.
    EXPECT_GT (late, 1e-4f);
    EXPECT_LT (late, 1.0f);
}
