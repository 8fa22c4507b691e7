/*
 * Subtractive voices: a pulse and noise through three parallel resonators, or white noise through
 * one filter morphing between responses. Both read the tone controls at the end of the block and
 * compute coefficients once, so only the speech pitch glides from frame to frame. Filter states
 * persist between blocks, letting resonances ring on across the boundary until reset clears them.
 */
#include "hosted/spectrum/engines/FormantNoiseEngines.h"

#include "hosted/common/HostedMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vemla::orvek::macro
{
namespace
{
constexpr float minFrequency = 1.0e-7f;
constexpr float maxOscillatorFrequency = 0.25f;
constexpr float sampleTime = 1.0f / frameRate;
constexpr float maxCutoffHz = 0.45f * frameRate;

// The first three formants (Hz) of a e i o u.
constexpr std::array<std::array<float, SpeechEngine::formants>, 5> vowels{ {
    { 730.0f, 1090.0f, 2440.0f },
    { 530.0f, 1840.0f, 2480.0f },
    { 270.0f, 2290.0f, 3010.0f },
    { 570.0f, 840.0f, 2410.0f },
    { 300.0f, 870.0f, 2240.0f },
} };
constexpr float formantBandwidthHz[SpeechEngine::formants] = { 90.0f, 110.0f, 150.0f };
constexpr float formantGain[SpeechEngine::formants] = { 1.0f, 0.7f, 0.4f };
} // namespace

// ---- SPEECH

void SpeechEngine::reset() noexcept
{
    glottis = {};
    blep.reset();
    for (int k = 0; k < formants; ++k)
        voiced[k] = unvoiced[k] = {};
}

void SpeechEngine::render (const EngineBlock& block, float* main, float* aux) noexcept
{
    const int n = block.frames;
    const float voice = block.harmonics.end;
    const float vowel = std::clamp (block.timbre.end, 0.0f, 1.0f) * (float) (vowels.size() - 1);
    // Stops one short of the last vowel so that v0 + 1 is a valid row. TIMBRE 0.6 gives 2.4: row 2
    // blended 0.4 of the way to row 3; TIMBRE 1 gives row 3 with a blend of 1.
    const int v0 = std::min ((int) vowel, (int) vowels.size() - 2);
    const float blend = vowel - (float) v0;
    const float shift = std::exp2 ((block.morph.end - 0.5f) * 14.0f / 12.0f);

    SvfCoefficients c[formants];
    for (int k = 0; k < formants; ++k)
    {
        const float hz = shift * (vowels[(size_t) v0][(size_t) k] +
                                  (vowels[(size_t) v0 + 1][(size_t) k] - vowels[(size_t) v0][(size_t) k]) * blend);
        // Limited before the bandwidth is divided by it, so the damping matches the cutoff really
        // used.
        const float cutoff = std::min (hz, maxCutoffHz);
        // A pressed voice has narrower formants than a breathy one.
        c[k] = makeSvfCoefficients (cutoff, formantBandwidthHz[k] * (1.6f - voice) / cutoff, sampleTime);
    }

    // The glottal pulse narrows (brightens) with the voice type; breath falls as it rises.
    const float breath = 0.6f * (1.0f - voice) * (1.0f - voice);
    const auto f = clampRamp (block.frequency, minFrequency, maxOscillatorFrequency);
    float dt = f.start;
    const float df = f.increment (n);
    for (int i = 0; i < n; ++i)
    {
        dt += df;
        // The width runs from 0.5 down to 0.08 of a period, but stays at least one frame from
        // either end so the two edges of the pulse never fall within the same frame. With dt at
        // most 0.25 the bounds cannot cross.
        const float width = std::clamp (0.5f - 0.42f * voice, dt, 1.0f - dt);
        // The oscillator hands its edge corrections to blep while the argument is evaluated,
        // before push takes the sample in.
        const float source = blep.push (glottis.frame (dt, 1.0f, width, 1.0f, blep));
        const float noise = breath * whiteNoise();
        float voicedOut = 0.0f, unvoicedOut = 0.0f;
        for (int k = 0; k < formants; ++k)
        {
            // Multiplying by the damping k offsets the resonant gain of about 1 / k, so narrowing
            // a formant does not make its peak louder. Pulse and breath need separate filter
            // states because AUX takes the breath alone.
            voicedOut += formantGain[k] * c[k].k * voiced[k].step (c[k], source).band;
            unvoicedOut += formantGain[k] * c[k].k * unvoiced[k].step (c[k], noise).band;
        }
        main[i] = 0.6f * (voicedOut + unvoicedOut);
        aux[i] = 2.0f * unvoicedOut;
    }
}

// ---- NOISE

void NoiseEngine::reset() noexcept
{
    filter = {};
}

void NoiseEngine::render (const EngineBlock& block, float* main, float* aux) noexcept
{
    const int n = block.frames;
    const float type = block.harmonics.end;
    const float pitchHz = std::clamp (block.frequency.end, minFrequency, 0.5f) * frameRate;
    // TIMBRE spans a factor of 1/8 to 8: a 440 Hz pitch gives 55 to 3520 Hz.
    const float cutoffHz = std::clamp (pitchHz * std::exp2 ((block.timbre.end - 0.5f) * 6.0f), 20.0f, maxCutoffHz);
    // Damping falls from 2 to 0.1 and stays above zero, so the filter keeps decaying even at full
    // resonance.
    const float k = 2.0f - 1.9f * block.morph.end;
    const auto c = makeSvfCoefficients (cutoffHz, k, sampleTime);

    // Gains that keep the level of white noise through each response about equal (noise bandwidths
    // as fractions of the band up to half the frame rate).
    const float share = cutoffHz / (0.5f * frameRate);
    // A low-pass open over a quarter of the band passes a quarter of the noise power, so its gain
    // is 1 / sqrt(0.25) = 2. The floors in these three lines bound the gain when a response passes
    // almost nothing.
    const float lowGain = 1.0f / std::sqrt (std::max (share, 1.0e-4f));
    const float bandGain = 1.0f / std::sqrt (std::max (1.57f * k * share, 1.0e-4f));
    const float highGain = 1.0f / std::sqrt (std::max (1.0f - share, 0.1f));
    // The three weights sum to 1. Type 0.25 mixes low and band half and half, 0.5 is band alone,
    // and 0.75 mixes band and high.
    const float toLow = std::clamp (1.0f - 2.0f * type, 0.0f, 1.0f), toHigh = std::clamp (2.0f * type - 1.0f, 0.0f, 1.0f);
    const float toBand = 1.0f - toLow - toHigh;

    for (int i = 0; i < n; ++i)
    {
        const float x = whiteNoise();
        const auto y = filter.step (c, x);
        const float shaped = toLow * lowGain * y.low + toBand * bandGain * k * y.band + toHigh * highGain * y.high;
        // Resonance and the level gains can produce large peaks; the clamp bounds what reaches the
        // soft clipper.
        main[i] = softClip (std::clamp (0.3f * shaped, -3.0f, 3.0f));
        aux[i] = 0.4f * x;
    }
}

} // namespace vemla::orvek::macro
