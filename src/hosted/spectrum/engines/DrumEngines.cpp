/*
 * Synthesises three drums, each from levels that a strike sets and that then shrink by a constant
 * factor per frame. Controls are read once per block at their end values, and a strike takes
 * effect on the block's first frame. Between strikes the levels, phases and filter states carry
 * over from block to block, so a ring can outlast many render calls. Both outputs end in their own
 * colour low-pass, because each needs separate filter memory.
 */
#include "hosted/spectrum/engines/DrumEngines.h"

#include "hosted/common/HostedMath.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek::macro
{
namespace
{
constexpr float minFrequency = 1.0e-7f;
constexpr float sampleTime = 1.0f / frameRate;

// A drum's ring time: MORPH from short to long, scaled by DECAY.
float ringSeconds (const EngineBlock& block, float shortest, float longest) noexcept
{
    // MORPH is squared to give finer control over short times: for the kick, 0.5 gives 0.08 + 1.42
    // * 0.25 = 0.435 s before the DECAY scaling.
    return (shortest + (longest - shortest) * block.morph.end * block.morph.end) * decayTimeScale (block.decay);
}

constexpr float hatRatios[HiHatEngine::squares] = { 1.0f, 1.304f, 1.466f, 1.787f, 1.932f, 2.536f };
} // namespace

// ---- KICK

void KickEngine::reset() noexcept
{
    phase = 0.0f;
    amplitude = sweep = click = 0.0f;
    tone = {};
    auxTone = {};
}

void KickEngine::render (const EngineBlock& block, float* main, float* aux) noexcept
{
    const int n = block.frames;
    const float f = std::clamp (block.frequency.end, minFrequency, 0.1f);
    // Extra frequency as a multiple of the note: HARMONICS 0 gives 0, 0.5 gives 3 and 1 gives 15,
    // so a full sweep begins near 16 times the note, four octaves up.
    const float depth = std::exp2 (4.0f * block.harmonics.end) - 1.0f;
    const float punch = block.timbre.end;
    const float fall = ringDownPerFrame (ringSeconds (block, 0.08f, 1.5f) * frameRate);
    const float sweepFall = ringDownPerFrame (0.12f * frameRate);
    const float clickFall = ringDownPerFrame (0.015f * frameRate);
    tone.setColour (block.colour);
    auxTone.setColour (block.colour);
    if (block.strike)
    {
        // A restart from phase 0 gives every hit the same attack.
        phase = 0.0f;
        amplitude = sweep = click = 1.0f;
    }

    const float drive = 1.0f + 2.5f * punch;
    for (int i = 0; i < n; ++i)
    {
        amplitude *= fall;
        sweep *= sweepFall;
        click *= clickFall;
        // The cap holds the increment below half a cycle per frame: f at 0.1 with a full sweep
        // would otherwise ask for about 1.6.
        phase = wrap01 (phase + std::min (f * (1.0f + depth * sweep), 0.45f));
        // Dividing by the clipped drive keeps the body's peak at about 1, so more punch changes
        // the shape rather than the level. Drive reaches 3.5, hence the limit of 3 in both places.
        const float body = softClip (std::clamp (drive * sine (phase), -3.0f, 3.0f)) / softClip (std::min (drive, 3.0f));
        const float transient = punch * click * whiteNoise();
        main[i] = tone.process (0.75f * amplitude * body + 0.4f * transient);
        // The modulation depth falls from about 1.4 to 0.4 along with the sweep, so the attack is
        // the brightest part. Drive and click stay out of this output.
        aux[i] = auxTone.process (0.75f * amplitude * sine (phase + (0.4f + sweep) * sine (2.0f * phase)));
    }
}

// ---- SNARE

void SnareEngine::reset() noexcept
{
    modes[0] = modes[1] = {};
    noiseFilter = {};
    noiseLevel = 0.0f;
    tone = {};
    auxTone = {};
}

void SnareEngine::render (const EngineBlock& block, float* main, float* aux) noexcept
{
    const int n = block.frames;
    const float f = std::clamp (block.frequency.end, minFrequency, 0.2f);
    const float noiseMix = block.harmonics.end;
    const float seconds = ringSeconds (block, 0.06f, 0.8f);
    modes[0].tune (f, ringDownPerFrame (0.5f * seconds * frameRate));
    // The upper mode gets the shorter ring, 0.35 against 0.5 of the drum's time, so the tail
    // settles towards the lower pitch.
    modes[1].tune (std::min (1.59f * f, 0.45f), ringDownPerFrame (0.35f * seconds * frameRate));
    const float noiseFall = ringDownPerFrame (seconds * frameRate);
    const auto c = makeSvfCoefficients (1000.0f * std::exp2 (3.3f * block.timbre.end), 0.9f, sampleTime);
    tone.setColour (block.colour);
    auxTone.setColour (block.colour);
    if (block.strike)
    {
        modes[0].strike (0.6f);
        modes[1].strike (0.35f);
        noiseLevel = 1.0f;
    }

    for (int i = 0; i < n; ++i)
    {
        noiseLevel *= noiseFall;
        const float body = modes[0].next() + modes[1].next();
        // One filtered noise value serves both outputs; filtering again for aux would advance the
        // filter twice per frame.
        const float noise = 1.2f * noiseLevel * 0.9f * noiseFilter.step (c, whiteNoise()).band;
        main[i] = tone.process ((1.0f - noiseMix) * body + noiseMix * noise);
        aux[i] = auxTone.process (noise);
    }
}

// ---- HI-HAT

void HiHatEngine::reset() noexcept
{
    // Staggered phases, 0, 0.17, 0.34 and so on, keep the squares' edges from coinciding at the
    // start. A strike does not reset them, so successive hits differ slightly.
    for (int s = 0; s < squares; ++s)
        oscillators[s].phase = wrap01 (0.17f * (float) s);
    blep.reset();
    highPass = auxHighPass = {};
    level = noiseLevel = 0.0f;
    tone = {};
    auxTone = {};
}

void HiHatEngine::render (const EngineBlock& block, float* main, float* aux) noexcept
{
    const int n = block.frames;
    // The squares sit two octaves above the note, the highest kept below 10 kHz.
    const float base = std::clamp (4.0f * block.frequency.end, minFrequency, 0.2f / hatRatios[squares - 1]);
    // The limit on base applies to all six squares together, which preserves their ratios: it
    // stops at about 0.079 cycles per frame, reached by notes near 950 Hz.
    const float noiseMix = block.harmonics.end;
    // The metal rings on as MORPH opens the hat; the noise stays a short hiss.
    const float fall = ringDownPerFrame (ringSeconds (block, 0.03f, 0.8f) * frameRate);
    const float noiseFall = ringDownPerFrame (ringSeconds (block, 0.03f, 0.12f) * frameRate);
    const auto c = makeSvfCoefficients (2000.0f * std::exp2 (2.5f * block.timbre.end), 1.2f, sampleTime);
    tone.setColour (block.colour);
    auxTone.setColour (block.colour);
    if (block.strike)
        level = noiseLevel = 1.0f;

    for (int i = 0; i < n; ++i)
    {
        level *= fall;
        noiseLevel *= noiseFall;
        float naive = 0.0f;
        for (int s = 0; s < squares; ++s)
            naive += oscillators[s].frame (base * hatRatios[s], 1.0f, 0.5f, 0.25f, blep);
        const float metal = blep.push (naive);
        const float noise = noiseLevel * whiteNoise();
        const float x = (1.0f - noiseMix) * level * metal + noiseMix * noise;
        // The two high-passes share coefficients but not state, since main filters the mix and aux
        // the noise alone.
        main[i] = tone.process (3.0f * highPass.step (c, x).high);
        aux[i] = auxTone.process (3.0f * auxHighPass.step (c, noise).high);
    }
}

} // namespace vemla::orvek::macro
