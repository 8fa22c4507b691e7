// The vocoder's filter bank (delay lengths, the pass bands of its 20 bands) and the vocoder
// itself: the limiter, formant shifting, the release of a silenced modulator and freezing.

#include "hosted/vectorfold/BandVocoder.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr double rate = 96000.0;
constexpr double twoPi = 6.283185307179586;

// The RMS of each band's samples over `blocks` blocks of a tone (after settling).
std::array<double, vocoderBandCount> bandLevels (double hz, int settle = 80, int blocks = 40)
{
    auto bank = std::make_unique<VocoderFilterBank>();
    bank->init (rate);
    std::array<double, vocoderBandCount> energy{};
    std::array<int, vocoderBandCount> counts{};
    std::vector<float> in (vocoderBlockLength);
    for (int b = 0; b < settle + blocks; ++b)
    {
        for (int i = 0; i < vocoderBlockLength; ++i)
            in[(std::size_t) i] = (float) (hz == 0.0 ? 0.5 : 0.5 * std::sin (twoPi * hz * (b * 96 + i) / rate));
        bank->analyze (in.data(), vocoderBlockLength);
        if (b < settle)
            continue;
        for (int j = 0; j < vocoderBandCount; ++j)
        {
            const float* x = bank->bandSamples (j);
            const int m = bank->band (j).samplesPer (vocoderBlockLength);
            for (int k = 0; k < m; ++k)
                energy[(std::size_t) j] += (double) x[k] * x[k];
            counts[(std::size_t) j] += m;
        }
    }
    for (int j = 0; j < vocoderBandCount; ++j)
        energy[(std::size_t) j] = std::sqrt (energy[(std::size_t) j] / counts[(std::size_t) j]);
    return energy;
}
} // namespace

TEST (VocoderFilterBank, DelayLinesLineTheGroupsUp)
{
    auto bank = std::make_unique<VocoderFilterBank>();
    bank->init (rate);
    const int expected[vocoderBandCount] = { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 18, 30, 40, 48, 54, 251 };
    for (int j = 0; j < vocoderBandCount; ++j)
    {
        EXPECT_EQ (bank->band (j).delayLength, expected[j]) << j;
        EXPECT_EQ (bank->band (j).group, j < 13 ? 0 : (j < 19 ? 1 : 2)) << j;
    }
    EXPECT_EQ (bank->band (1).fullRateDelay, 3672);
}

TEST (VocoderFilterBank, BandZeroPassesDcAndTheOthersRemoveIt)
{
    const auto levels = bandLevels (0.0, 600);
    EXPECT_GT (levels[0], 0.05);
    for (int j = 1; j < vocoderBandCount; ++j)
        EXPECT_LT (levels[(std::size_t) j], levels[0] * 1e-3) << j;
}

TEST (VocoderFilterBank, BandsPeakInRisingOrderAcrossTheSpectrum)
{
    // Each band's strongest response over a third-octave grid of tones from 40 Hz to 40 kHz.
    std::vector<double> tones;
    for (double hz = 40.0; hz < 40000.0; hz *= std::exp2 (1.0 / 6.0))
        tones.push_back (hz);
    std::array<double, vocoderBandCount> best{}, bestHz{};
    for (double hz : tones)
    {
        const auto levels = bandLevels (hz, 60, 20);
        for (int j = 0; j < vocoderBandCount; ++j)
            if (levels[(std::size_t) j] > best[(std::size_t) j])
            {
                best[(std::size_t) j] = levels[(std::size_t) j];
                bestHz[(std::size_t) j] = hz;
            }
    }
    EXPECT_LT (bestHz[0], 200.0);                      // low-pass
    EXPECT_GT (bestHz[vocoderBandCount - 1], 10000.0); // high-pass
    for (int j = 2; j < vocoderBandCount - 1; ++j)
        EXPECT_GT (bestHz[(std::size_t) j], bestHz[(std::size_t) j - 1]) << "band " << j;
    for (int j = 0; j < vocoderBandCount; ++j)
        EXPECT_GT (best[(std::size_t) j], 0.05) << "band " << j << " at " << bestHz[(std::size_t) j];
}

TEST (BandVocoder, LimiterSoftensAFullScaleSample)
{
    VocoderLimiter limiter;
    EXPECT_NEAR (limiter.step (1.0f), 0.8265f, 1e-4); // g = 1.12, then the soft clip
    // A long loud passage lifts the envelope above 1, which then divides the level.
    for (int i = 0; i < 2000; ++i)
        limiter.step (3.0f);
    EXPECT_GT (limiter.envelope, 1.0f);
    EXPECT_LT (limiter.step (3.0f), 0.9f);
}

namespace
{
// A vocoder on white noise as the carrier and a tone (or silence) as the modulator.
struct VocoderBench
{
    std::unique_ptr<BandVocoder> vocoder = std::make_unique<BandVocoder>();
    std::mt19937 random{ 5 };
    std::vector<float> modulator = std::vector<float> (vocoderBlockLength);
    std::vector<float> carrier = std::vector<float> (vocoderBlockLength);
    int blockIndex = 0;

    VocoderBench() { vocoder->init (rate); }

    std::vector<float> run (int blocks, double modulatorHz, double modulatorLevel = 0.5)
    {
        std::normal_distribution<float> noise (0.0f, 0.3f);
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b, ++blockIndex)
        {
            for (int i = 0; i < vocoderBlockLength; ++i)
            {
                modulator[(std::size_t) i] =
                    (float) (modulatorLevel * std::sin (twoPi * modulatorHz * (blockIndex * 96 + i) / rate));
                carrier[(std::size_t) i] = noise (random);
            }
            vocoder->process (modulator.data(), carrier.data(), carrier.data(), vocoderBlockLength);
            out.insert (out.end(), carrier.begin(), carrier.end());
        }
        return out;
    }
};

double centroidOf (const std::vector<float>& x)
{
    // Power-weighted frequency over a coarse grid of single-bin measurements.
    double weighted = 0.0, total = 0.0;
    for (double hz = 100.0; hz < 20000.0; hz *= std::exp2 (1.0 / 12.0))
    {
        double re = 0.0, im = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i)
        {
            re += x[i] * std::cos (twoPi * hz * (double) i / rate);
            im += x[i] * std::sin (twoPi * hz * (double) i / rate);
        }
        const double power = re * re + im * im;
        weighted += power * std::log2 (hz);
        total += power;
    }
    return std::exp2 (weighted / total);
}
} // namespace

TEST (BandVocoder, FormantAmountMovesTheSpectrumUpAndDown)
{
    // A modulator at band 6 (about 360 Hz): band i takes the level found at band i x step, the
    // step being 2 at Fm = 0.25 (formant to band 3) and 0.5 at Fm = 0.75 (formant to band 12).
    double centroid[3] = {};
    const float amounts[3] = { 0.25f, 0.5f, 0.75f };
    for (int k = 0; k < 3; ++k)
    {
        VocoderBench bench;
        bench.vocoder->setReleaseAmount (0.3f);
        bench.vocoder->setFormantAmount (amounts[k]);
        bench.run (100, 360.0);
        centroid[k] = centroidOf (bench.run (40, 360.0));
    }
    // Direct at 0.5: the noise takes the modulator's band.
    EXPECT_GT (centroid[1], 250.0);
    EXPECT_LT (centroid[1], 500.0);
    EXPECT_LT (centroid[0], centroid[1] * 0.75); // formants down
    EXPECT_GT (centroid[2], centroid[1] * 2.0);  // formants up
}

TEST (BandVocoder, SilencedModulatorReleasesAndFreezingHoldsTheShape)
{
    VocoderBench released;
    released.vocoder->setReleaseAmount (0.2f);
    const double playing = rms (released.run (100, 800.0));
    released.run (200, 800.0, 0.0);
    const double after = rms (released.run (50, 800.0, 0.0));
    EXPECT_GT (playing, 0.01);
    EXPECT_LT (after, playing * 0.05);

    VocoderBench frozen;
    frozen.vocoder->setReleaseAmount (0.3f);
    frozen.run (100, 800.0);
    const double before = rms (frozen.run (50, 800.0));
    frozen.vocoder->setReleaseAmount (0.999f);
    frozen.run (1, 800.0);
    EXPECT_TRUE (frozen.vocoder->frozen());
    frozen.run (200, 800.0, 0.0); // the modulator falls silent
    const double held = rms (frozen.run (50, 800.0, 0.0));
    EXPECT_NEAR (held, before, before * 0.3);
}
