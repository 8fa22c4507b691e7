#include "hosted/spectrum/engines/ResonatorEngines.h"

#include "hosted/common/HostedMath.h"
#include "hosted/common/SharedRandom.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vemla::orvek::macro
{
namespace
{
constexpr float minFrequency = 1.0e-7f;
constexpr float sampleTime = 1.0f / frameRate;
constexpr float twoPi = 6.2831853f;

// Phase delay (frames) at w radians per frame of the one-pole low-pass y += a (x - y).
float lowPassDelay (float a, float w) noexcept
{
    const float b = 1.0f - a;
    return std::atan2 (b * std::sin (w), 1.0f - b * std::cos (w)) / w;
}

// Phase delay (frames) at w of the allpass (c + z^-1) / (1 + c z^-1).
float allpassDelay (float c, float w) noexcept
{
    return -(std::atan2 (-std::sin (w), c + std::cos (w)) - std::atan2 (-c * std::sin (w), 1.0f + c * std::cos (w))) / w;
}

// A mode's output weight at a pickup position (0..1 along the resonator).
float pickup (int k, float position) noexcept
{
    return sine (0.5f * (float) k * position);
}
} // namespace

// ---- PARTICLE

void ParticleEngine::reset() noexcept
{
    for (int r = 0; r < resonators; ++r)
    {
        filters[r] = {};
        coefficients[r] = makeSvfCoefficients (1000.0f, 1.0f, sampleTime);
        ratios[r] = 1.0f;
    }
    nextResonator = 0;
    burst = 0.0f;
    tone = {};
}

void ParticleEngine::render (const EngineBlock& block, float* main, float* aux) noexcept
{
    const int n = block.frames;
    const float pitchHz = std::clamp (block.frequency.end, minFrequency, 0.25f) * frameRate;
    // DECAY lengthens both the rings and the burst after a strike.
    const float k = std::max (2.0f * std::exp2 (-7.0f * block.morph.end) / decayTimeScale (block.decay), 0.005f);
    const float spread = 3.0f * block.timbre.end;
    tone.setColour (block.colour);
    if (block.strike)
        burst = 1.0f;
    const float burstFall = ringDownPerFrame (0.15f * frameRate * decayTimeScale (block.decay));
    const float rate = 4.0f * std::exp2 (9.0f * block.harmonics.end); // impulses a second

    for (int i = 0; i < n; ++i)
    {
        burst *= burstFall;
        float impulse = 0.0f;
        int struck = -1;
        if (nextRandomFloat() < rate * (1.0f + 8.0f * burst) * sampleTime)
        {
            // A new particle: the next resonator jumps to a random pitch around the note, and the
            // impulse is scaled so it rings at about the same level whatever its pitch and Q.
            const int r = struck = nextResonator;
            nextResonator = (nextResonator + 1) % resonators;
            ratios[r] = std::exp2 (spread * (2.0f * nextRandomFloat() - 1.0f));
            const float hz = std::clamp (pitchHz * ratios[r], 20.0f, 0.45f * frameRate);
            coefficients[r] = makeSvfCoefficients (hz, k, sampleTime);
            impulse = (0.5f + 0.5f * nextRandomFloat()) * std::min (0.6f / (k * twoPi * hz * sampleTime), 400.0f);
            impulse *= nextRandomFloat() < 0.5f ? -1.0f : 1.0f;
        }
        float out = 0.0f;
        for (int r = 0; r < resonators; ++r)
            out += coefficients[r].k * filters[r].step (coefficients[r], r == struck ? impulse : 0.0f).band;
        main[i] = 0.9f * softClip (std::clamp (tone.process (out), -3.0f, 3.0f));
        aux[i] = std::clamp (impulse * 0.05f, -1.0f, 1.0f);
    }
}

// ---- STRING

void PluckedStringEngine::init (VoiceArena& arena) noexcept
{
    delay = arena.allocate<float> (delayLength);
}

void PluckedStringEngine::reset() noexcept
{
    if (delay != nullptr)
        std::memset (delay, 0, sizeof (float) * delayLength);
    writeIndex = 0;
    loopLowPass = 0.0f;
    allpassIn[0] = allpassIn[1] = allpassOut[0] = allpassOut[1] = 0.0f;
    excitationLeft = 0;
    excitationState = 0.0f;
    tone = {};
}

void PluckedStringEngine::render (const EngineBlock& block, float* main, float* aux) noexcept
{
    const int n = block.frames;
    if (delay == nullptr)
    {
        std::fill (main, main + n, 0.0f);
        std::fill (aux, aux + n, 0.0f);
        return;
    }
    const float f = std::clamp (block.frequency.end, 1.0f / (float) (delayLength - 8), 0.2f);
    const float period = 1.0f / f;
    const float w = twoPi * f;

    // The loop: delay, damping low-pass, two dispersion allpasses; their delays at the pitch come
    // off the delay line's length so the string stays in tune.
    const float damping = block.morph.end;
    const float loopA = onePoleCoefficient (std::min (f * std::exp2 (1.0f + 7.0f * (1.0f - damping)), 0.5f));
    const float stiffness = std::max (0.0f, 2.0f * block.harmonics.end - 1.0f);
    const float c = -0.6f * stiffness;
    const float length =
        std::clamp (period - lowPassDelay (loopA, w) - 2.0f * allpassDelay (c, w), 1.0f, (float) (delayLength - 2));
    const float seconds = 1.0f * decayTimeScale (block.decay);
    const float loopGain = std::pow (ringDownPerFrame (seconds * frameRate), period);
    const float pluckA = onePoleCoefficient (std::min (f * std::exp2 (1.0f + 7.0f * block.timbre.end), 0.5f));
    tone.setColour (block.colour);
    const int whole = (int) length;
    const float fraction = length - (float) whole;
    if (block.strike)
    {
        // The pluck: filtered noise added at once to the whole stretch of the loop that is about
        // to be read, so the string's very next period already holds it. AUX replays a burst of
        // the same kind.
        float state = 0.0f;
        for (int j = 0; j <= whole; ++j)
        {
            state += pluckA * (whiteNoise() - state);
            const int at = (writeIndex - whole - 1 + j + 2 * delayLength) & (delayLength - 1);
            delay[at] += state;
        }
        excitationLeft = whole;
    }

    for (int i = 0; i < n; ++i)
    {
        float excitation = 0.0f;
        if (excitationLeft > 0)
        {
            --excitationLeft;
            excitationState += pluckA * (whiteNoise() - excitationState);
            excitation = excitationState;
        }
        const int a = (writeIndex - whole + delayLength) & (delayLength - 1);
        const int b = (a - 1 + delayLength) & (delayLength - 1);
        const float y = delay[a] + (delay[b] - delay[a]) * fraction;
        loopLowPass += loopA * (y - loopLowPass);
        float x = loopLowPass;
        for (int s = 0; s < 2; ++s)
        {
            const float out = c * x + allpassIn[s] - c * allpassOut[s];
            allpassIn[s] = x;
            allpassOut[s] = out;
            x = out;
        }
        delay[writeIndex] = loopGain * x;
        writeIndex = (writeIndex + 1) & (delayLength - 1);
        main[i] = tone.process (y);
        aux[i] = excitation;
    }
}

// ---- MODAL

void ModalEngine::reset() noexcept
{
    for (auto& r : resonators)
        r = {};
    tone = {};
    auxTone = {};
}

void ModalEngine::render (const EngineBlock& block, float* main, float* aux) noexcept
{
    const int n = block.frames;
    const float f = std::clamp (block.frequency.end, minFrequency, 0.25f);
    const float material = block.harmonics.end;
    // Below the middle the even modes fade (a tube); above it the modes stretch (a stiff bar).
    const float evenWeight = std::min (1.0f, 2.0f * material);
    const float stiffness = 0.04f * std::pow (std::max (0.0f, 2.0f * material - 1.0f), 2.0f);
    const float tilt = 2.5f - 2.5f * block.timbre.end;
    const float baseSeconds = 1.5f * decayTimeScale (block.decay);
    tone.setColour (block.colour);
    auxTone.setColour (block.colour);

    float weights[modes], auxWeights[modes], strikes[modes];
    float power = 1.0e-9f;
    for (int m = 0; m < modes; ++m)
    {
        const int k = m + 1;
        const float ratio = (float) k * std::sqrt ((1.0f + stiffness * (float) (k * k)) / (1.0f + stiffness));
        const float modeF = f * ratio;
        const float fade = std::clamp ((0.45f - modeF) * 20.0f, 0.0f, 1.0f);
        const float seconds = baseSeconds / (1.0f + 3.0f * block.morph.end * (float) m);
        resonators[m].tune (std::min (modeF, 0.45f), ringDownPerFrame (seconds * frameRate));
        weights[m] = fade * pickup (k, 0.21f) * (k % 2 == 0 ? evenWeight : 1.0f);
        auxWeights[m] = fade * pickup (k, 0.43f) * (k % 2 == 0 ? evenWeight : 1.0f);
        strikes[m] = std::pow ((float) k, -tilt);
        power += strikes[m] * strikes[m] * weights[m] * weights[m];
    }
    if (block.strike)
    {
        const float gain = 0.55f / std::sqrt (power);
        for (int m = 0; m < modes; ++m)
            resonators[m].strike (gain * strikes[m]);
    }

    for (int i = 0; i < n; ++i)
    {
        float out = 0.0f, second = 0.0f;
        for (int m = 0; m < modes; ++m)
        {
            const float x = resonators[m].next();
            out += weights[m] * x;
            second += auxWeights[m] * x;
        }
        main[i] = tone.process (out);
        aux[i] = auxTone.process (second);
    }
}

} // namespace vemla::orvek::macro
