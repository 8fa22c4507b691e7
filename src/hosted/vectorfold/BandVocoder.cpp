#include "hosted/vectorfold/BandVocoder.h"

#include "hosted/common/HostedMath.h"
#include "hosted/common/SemitoneRatio.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{

float VocoderLimiter::step (float y) noexcept
{
    const float z = 1.4f * y, level = std::abs (z);
    envelope += (level - envelope) * (level > envelope ? 0.05f : 0.00002f);
    float g = 0.8f * z;
    if (envelope > 1.0f)
        g /= envelope;
    return softClip (g);
}

void BandVocoder::init (double sampleRate) noexcept
{
    modulatorBank.init (sampleRate);
    carrierBank.init (sampleRate);
    releaseAmount = formantAmount = 0.5f;
    bands.fill (BandFollower{});
    limiter = VocoderLimiter{};
    followerValues.fill (0.0f);
}

void BandVocoder::updateFollowerCoefficients() noexcept
{
    // 80 Hz at R = 0 down to 1.25 Hz at R = 1, a third of an octave higher per band.
    float corner = 80.0f * semitoneRatio (-72.0f * releaseAmount);
    const bool freeze = releaseAmount > 0.995f;
    for (int j = 0; j < vocoderBandCount; ++j)
    {
        auto& b = bands[(std::size_t) j];
        const float bandRate = modulatorBank.band (j).bandRate;
        b.attack = 2.0f * corner / bandRate;
        b.release = 0.5f * corner / bandRate;
        b.freeze = freeze;
        corner *= 1.2599f;
    }
}

void BandVocoder::updateBandWeights() noexcept
{
    // Band i takes the peak level found at band i x step: a step above 1 reads higher bands
    // (formants move down), below 1 lower ones (formants move up).
    const float step = 4.0f * semitoneRatio (-48.0f * formantAmount);
    const float a0 = std::abs (formantAmount - 0.5f);
    const float a1 = 2.0f * a0 * (2.0f - 2.0f * a0);
    const float shift = (2.0f - a1) * a1;
    constexpr float top = 18.9999f;
    for (int i = 0; i < vocoderBandCount; ++i)
    {
        const float s = (float) i * step;
        const float q = std::clamp (s, 0.0f, top);
        const int h = (int) q;
        float level = bands[(std::size_t) h].peak +
                      (bands[(std::size_t) h + 1].peak - bands[(std::size_t) h].peak) * (q - (float) h);
        if (s >= top)
            level /= s - top + 1.0f; // positions beyond the top band fade out
        auto& b = bands[(std::size_t) i];
        b.newShifted = shift * level;
        b.newDirect = 1.0f - shift;
    }
}

void BandVocoder::shapeBand (int j, int m) noexcept
{
    auto& b = bands[(std::size_t) j];
    const float attack = b.freeze ? 0.0f : b.attack, release = b.freeze ? 0.0f : b.release;

    // Follow the modulator band: |sqrt 20 x| with separate attack and release.
    const float* modulator = modulatorBank.bandSamples (j);
    float maximum = 0.0f;
    for (int k = 0; k < m; ++k)
    {
        const float diff = std::abs (4.4721360f * modulator[k]) - b.state;
        b.state += diff * (diff > 0.0f ? attack : release);
        followerValues[(std::size_t) k] = b.state;
        maximum = std::max (maximum, b.state);
    }
    b.peak += (maximum - b.peak) * (maximum > b.peak ? 0.5f : 0.1f);

    // Impose it on the carrier band, the weights moving linearly over the band's samples.
    float* carrier = carrierBank.bandSamples (j);
    const float directStep = (b.newDirect - b.previousDirect) / (float) m;
    const float shiftedStep = (b.newShifted - b.previousShifted) / (float) m;
    for (int k = 0; k < m; ++k)
    {
        const float direct = b.previousDirect + (float) k * directStep;
        const float shifted = b.previousShifted + (float) k * shiftedStep;
        carrier[k] *= direct * followerValues[(std::size_t) k] + shifted;
    }
    b.previousDirect = b.newDirect;
    b.previousShifted = b.newShifted;
}

void BandVocoder::process (const float* modulator, const float* carrier, float* output, int n) noexcept
{
    if (n <= 0 || n > vocoderBlockLength || n % 12 != 0)
        return;
    modulatorBank.analyze (modulator, n);
    carrierBank.analyze (carrier, n);
    updateFollowerCoefficients();
    updateBandWeights();
    for (int j = 0; j < vocoderBandCount; ++j)
        shapeBand (j, modulatorBank.band (j).samplesPer (n));
    carrierBank.synthesize (output, n);
    for (int k = 0; k < n; ++k)
        output[k] = limiter.step (output[k]);
}

} // namespace vemla::orvek
