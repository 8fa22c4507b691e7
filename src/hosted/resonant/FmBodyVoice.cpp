/*
 * Turns an excitation signal into a two-operator tone. Each sample is split into three bands whose
 * followers give a level and a spectral centre; these drive an amplitude and a brightness
 * envelope, which set the output level and the modulation index. The parameters are read once per
 * block, and frequencies, brightness and feedback amount ramp linearly to them over the block. The
 * filtered carrier is fed back into the modulator one sample later.
 */
#include "hosted/resonant/FmBodyVoice.h"

#include "hosted/common/SemitoneRatio.h"
#include "hosted/resonant/ResonatorTables.h"
#include "modules/dsp/Subnormals.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// 2 pi x 1,600 / 48,000 and 2 pi x 160 / 48,000.
constexpr float highSplit = 0.20944f, lowSplit = 0.020944f;

void follow (float& follower, float value, float attack, float release) noexcept
{
    follower += (value - follower) * (value > follower ? attack : release);
}
} // namespace

// The parameters return to their defaults too, so they must be written again before the next
// render.
void FmBodyVoice::init() noexcept
{
    const float kept = feedback;
    *this = FmBodyVoice{};
    feedback = kept;
}

void FmBodyVoice::render (const float* excitation, float* odd, float* even, int count) noexcept
{
    const float d = damping;
    // Above damping 0.9 the envelopes lose their hold: 0.95 gives 0.5, and at 1 the amplitude
    // target stays at 1, so the voice drones.
    const float sustain = d < 0.9f ? 1.0f : (1.0f - d) * 10.0f;
    // 60 dB in 0.1 x 2^(8 d) s (amplitude) and 0.1 x 2^(7 d) s (brightness).
    const float decayA = std::pow (0.001f, 1.0f / (semitoneRatio (96.0f * d) * 0.1f * 48000.0f));
    // A gain per sample that reaches 0.001 after the decay time; at damping 0.5 that is about 1.13
    // s here and 1.6 s for the amplitude.
    const float decayS = std::pow (0.001f, 1.0f / (semitoneRatio (84.0f * d) * 0.1f * 48000.0f));

    const float modulatorTarget = std::min (frequency * semitoneRatio (fmRatioSemitones (structure)), 0.5f);
    // Position 0.25 gives z = -0.5 and a frequency feedback of 0.125; above 0.5 this path is zero.
    const float z = (position - 0.5f) * 2.0f;
    const float n = (float) count;
    const float modulatorStep = (modulatorTarget - modulatorFrequency) / n;
    const float carrierStep = (frequency - carrierFrequency) / n;
    const float brightnessStep = (brightness - rampedBrightness) / n;
    const float feedbackStep = (z - feedbackAmount) / n;
    const float frequencyFeedback = z < 0.0f ? 0.5f * z * z : 0.0f;

    for (int s = 0; s < count; ++s)
    {
        modulatorFrequency += modulatorStep;
        carrierFrequency += carrierStep;
        rampedBrightness += brightnessStep;
        feedbackAmount += feedbackStep;

        // Band split and followers.
        const float x = excitation[s];
        lp1 += highSplit * bp1;
        const float hp1 = x - 2.0f * bp1 - lp1;
        bp1 += highSplit * hp1;
        // The second filter takes the first one's low band, so hp2 holds the middle band and lp2
        // the lowest.
        lp2 += lowSplit * bp2;
        const float hp2 = lp1 - 2.0f * bp2 - lp2;
        bp2 += lowSplit * hp2;
        follow (lowFollower, std::fabs (lp2), 0.0033333f, 0.00074536f);
        follow (midFollower, std::fabs (hp2), 0.010541f, 0.0033333f);
        follow (highFollower, std::fabs (hp1), 0.12910f, 0.010541f);

        const float q = highFollower + midFollower + lowFollower;
        // High counts 1, middle 0.5 and low 0; the 0.001 avoids dividing by zero in silence.
        const float centre = (highFollower + 0.5f * midFollower) / (q + 0.001f);
        spectralCentre += (centre - spectralCentre) * (centre > spectralCentre ? 0.05f : 0.001f);
        amplitudeEnvelope += (q - amplitudeEnvelope) * (q > amplitudeEnvelope ? 0.05f : 1.0f - decayA);
        // The product q (2 - q) peaks at q = 1 and turns negative above q = 2, which is how the
        // index can fall below zero.
        const float t = 2.0f * q * (2.0f - q) * spectralCentre;
        brightnessEnvelope += (t - brightnessEnvelope) * (t > brightnessEnvelope ? 0.01f : 1.0f - decayS);

        // The index follows the brightness envelope within a slew limit.
        const float b2 = rampedBrightness * rampedBrightness;
        const float v = b2 < 0.5f ? 2.0f * b2 : 1.0f;
        // Full brightness gives v = w = 1, so with full sustain the index target runs from 2 to 4
        // as the envelope goes from 0 to 1.
        const float w = b2 < 0.5f ? 0.0f : 2.0f * b2 - 1.0f;
        const float indexTarget = (((brightnessEnvelope - 0.5f) * sustain + 0.5f) * v + w) * 2.0f;
        const float slew = v * 0.015f + 0.005f;
        index += std::clamp (indexTarget - index, -slew, slew);

        modulatorPhase += cyclesToPhase ((frequencyFeedback * feedback + 1.0f) * modulatorFrequency);
        const float phaseFeedback = feedbackAmount > 0.0f ? 0.25f * feedbackAmount * feedbackAmount : 0.0f;
        const float m = sineOfPhase (modulatorPhase + cyclesToPhase (phaseFeedback * feedback));

        carrierPhase += cyclesToPhase (carrierFrequency);
        const float c = sineOfPhase (carrierPhase + cyclesToPhase (index * m));

        // A negative index (only from a badly overdriven input) must not make this diverge.
        const float glide = std::clamp (index * 0.045f + 0.005f, 0.0f, 1.0f);
        outputAmplitude += ((amplitudeEnvelope - 1.0f) * sustain + 1.0f - outputAmplitude) * glide;

        odd[s] = (0.5f * m + c) * outputAmplitude;
        even[s] = 0.5f * m * outputAmplitude;
        feedback += (c - feedback) * 0.1f;
    }
}

void FmBodyVoice::flushStates() noexcept
{
    for (float* state : { &lp1, &bp1, &lp2, &bp2, &lowFollower, &midFollower, &highFollower, &amplitudeEnvelope,
                          &brightnessEnvelope, &spectralCentre, &outputAmplitude, &feedback, &index })
        *state = flushSubnormal (*state);
}

} // namespace vemla::orvek
