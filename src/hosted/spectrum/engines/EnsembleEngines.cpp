/*
 * Renders three many-oscillator sounds: a chorused string ensemble, an arpeggiating chip voice and
 * a drifting swarm of saws. Slow controls such as detune and weights are worked out once per
 * block, while pitch is ramped per frame to avoid steps. Within a frame every oscillator adds its
 * naive wave to a sum and its edge corrections to a shared blep, and pushing the sum through that
 * blep gives the output. The oscillators must therefore all run before the push, and separately
 * corrected outputs need their own blep.
 */
#include "hosted/spectrum/engines/EnsembleEngines.h"

#include "hosted/common/SharedRandom.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vemla::orvek::macro
{
namespace
{
constexpr float minFrequency = 1.0e-7f;
// In cycles per frame: 0.25 is 12 kHz at the 48 kHz render rate.
constexpr float maxOscillatorFrequency = 0.25f;

int stepOf (float x, int steps) noexcept
{
    // The clamp matters at x = 1, where seven steps would give index 7; it becomes 6. An x of 0.5
    // gives 3.
    return std::clamp ((int) (x * (float) steps), 0, steps - 1);
}

// The ensemble: four voices at the root, two an octave up, two a twelfth up (3 times the pitch),
// each with its place in the detune spread and its own chorus drift rate.
constexpr std::array<float, StringEnsembleEngine::voices> voiceRatio{ 1, 1, 1, 1, 2, 2, 3, 3 };
constexpr std::array<float, StringEnsembleEngine::voices> voiceSpread{ -1.0f, -0.35f, 0.35f, 1.0f,
                                                                       -0.6f, 0.6f,   -0.5f, 0.5f };
constexpr std::array<float, StringEnsembleEngine::voices> driftHz{
    0.31f, 0.43f, 0.57f, 0.71f, 0.83f, 0.97f, 1.1f, 0.5f
};

// Semitones above the root, in the order the arpeggio plays them; HARMONICS picks the row.
constexpr std::array<std::array<int, 4>, 7> chords{ { { 0, 7, 12, 19 },
                                                      { 0, 3, 7, 12 },
                                                      { 0, 4, 7, 12 },
                                                      { 0, 12, 24, 12 },
                                                      { 0, 4, 7, 11 },
                                                      { 0, 5, 7, 12 },
                                                      { 0, 3, 6, 9 } } };

float brightnessCoefficient (const EngineBlock& block) noexcept
{
    const float pitch = std::clamp (block.frequency.end, minFrequency, maxOscillatorFrequency);
    // The cutoff follows the note, from 2 times its pitch at TIMBRE 0 to 128 times at 1, capped at
    // 0.3. A pitch of 0.005 with TIMBRE 0.5 gives 16 times, or 0.08.
    return onePoleCoefficient (std::min (pitch * std::exp2 (1.0f + 6.0f * block.timbre.end), 0.3f));
}
constexpr std::array<float, SwarmEngine::voices> swarmRatio{ 1, 1, 1, 1, 2, 2, 4, 4 };
constexpr std::array<float, SwarmEngine::voices> swarmSpread{ -1.0f, 1.0f, -0.45f, 0.45f, -0.8f, 0.8f, -0.3f, 0.3f };
} // namespace

void StringEnsembleEngine::reset() noexcept
{
    for (int v = 0; v < voices; ++v)
    {
        // Spread starting phases, so the ensemble does not start with all edges together.
        saws[v].phase = wrap01 (0.37f * (float) v);
        driftPhases[v] = wrap01 (0.29f * (float) v);
    }
    blep.reset();
    lowPass[0] = lowPass[1] = 0.0f;
    // A negative value marks that no filter setting exists yet, so the first render adopts its
    // target directly instead of gliding to it.
    coefficient = -1.0f;
}

void StringEnsembleEngine::render (const EngineBlock& block, float* main, float* aux) noexcept
{
    const int n = block.frames;
    const float h = block.harmonics.end, depth = block.morph.end;
    // The octave pair fades in while HARMONICS goes from 0.15 to about 0.48, then the twelfths
    // from 0.5 to about 0.83.
    const float octave = std::clamp ((h - 0.15f) * 3.0f, 0.0f, 1.0f);
    const float twelfth = std::clamp ((h - 0.5f) * 3.0f, 0.0f, 1.0f);
    const float weights[voices] = { 1, 1, 1, 1, octave, octave, twelfth, twelfth };
    // The divisor is the root of the summed squared weights, which holds the loudness roughly
    // steady as pairs enter: 0.32 / 2 = 0.16 per saw with four, about 0.113 with eight.
    const float gain = 0.32f / std::sqrt (4.0f + 2.0f * octave * octave + 2.0f * twelfth * twelfth);

    // Detune up to +-22 cents, plus a drift of up to +-6 cents: both follow the depth.
    float ratios[voices];
    for (int v = 0; v < voices; ++v)
    {
        // Advancing by the block's length in seconds keeps the drift rate independent of block
        // size.
        driftPhases[v] = wrap01 (driftPhases[v] + driftHz[(size_t) v] * (float) n / frameRate);
        const float cents = depth * (22.0f * voiceSpread[(size_t) v] + 6.0f * sine (driftPhases[v]));
        ratios[v] = voiceRatio[(size_t) v] * std::exp2 (cents / 1200.0f);
    }

    const float target = brightnessCoefficient (block);
    if (coefficient < 0.0f)
        coefficient = target;
    const float dCoefficient = (target - coefficient) / (float) n;
    const auto f = clampRamp (block.frequency, minFrequency, maxOscillatorFrequency);
    float dt = f.start;
    const float df = f.increment (n);

    for (int i = 0; i < n; ++i)
    {
        // The increment comes before use, so the block's last frame lands on the ramp's end.
        dt += df;
        coefficient += dCoefficient;
        float naive = 0.0f;
        for (int v = 0; v < voices; ++v)
        {
            // A voice that would go past the oscillator's range fades out over its last 0.05.
            const float voiceDt = dt * ratios[v];
            const float fade = std::clamp ((maxOscillatorFrequency - voiceDt) * 20.0f, 0.0f, 1.0f);
            naive +=
                saws[v].frame (std::min (voiceDt, maxOscillatorFrequency), 0.0f, 0.5f, weights[v] * fade * gain, blep);
        }
        const float dry = blep.push (naive);
        // Two equal one-pole stages in series give a steeper slope than one; aux takes the signal
        // ahead of them.
        lowPass[0] += coefficient * (dry - lowPass[0]);
        lowPass[1] += coefficient * (lowPass[0] - lowPass[1]);
        main[i] = lowPass[1] * 1.3f;
        aux[i] = dry;
    }
}

void ChipEngine::reset() noexcept
{
    arpeggio = {};
    root = {};
    blep.reset();
    noiseBlep.reset();
    stepClock = 0.0f;
    step = 0;
    noisePhase = 0.0f;
    noiseValue = 0.0f;
}

void ChipEngine::render (const EngineBlock& block, float* main, float* aux) noexcept
{
    const int n = block.frames;
    const auto& chord = chords[(size_t) stepOf (block.harmonics.end, (int) chords.size())];
    const float timbre = block.timbre.end;
    // From 6 steps a second at TIMBRE 0, which is 8000 frames each, to 48 a second at 1, which is
    // 1000.
    const float stepFrames = frameRate / (6.0f * std::exp2 (3.0f * timbre));
    // The longer pattern plays the chord twice, the second pass an octave higher.
    const int patternLength = timbre < 0.5f ? 4 : 8;
    const auto f = clampRamp (block.frequency, minFrequency, maxOscillatorFrequency);
    float dt = f.start, width = block.morph.start;
    const float df = f.increment (n), dWidth = block.morph.increment (n);

    for (int i = 0; i < n; ++i)
    {
        dt += df;
        width += dWidth;
        stepClock += 1.0f;
        if (stepClock >= stepFrames)
        {
            // Subtracting keeps the fraction of a frame left over, so the tempo does not drift
            // when a step is not a whole number of frames.
            stepClock -= stepFrames;
            step = (step + 1) % patternLength;
        }
        // The note of this step, folded down by octaves into the oscillator's range.
        const int semitones = chord[(size_t) (step % 4)] + (step >= 4 ? 12 : 0);
        float arpDt = dt * std::exp2 ((float) semitones / 12.0f);
        // Halving keeps the note's name: dt 0.1 raised 31 semitones is about 0.6, which folds to
        // 0.3 and then 0.15.
        while (arpDt > maxOscillatorFrequency)
            arpDt *= 0.5f;
        // A 4-bit volume: 15 at the step's start, one level down every 24th of a step, to 6.
        const float volume = (float) std::max (15 - (int) (stepClock * 24.0f / stepFrames), 6) / 15.0f;

        const float duty = 0.08f + 0.42f * width;
        // Both parts of the pulse last at least one frame, so its two edges cannot crowd into a
        // single frame at high notes. Increments of at most 0.25 keep the lower bound below the
        // upper.
        const float arpWidth = std::clamp (duty, arpDt, 1.0f - arpDt), rootWidth = std::clamp (duty, dt, 1.0f - dt);
        float naive = arpeggio.frame (arpDt, 1.0f, arpWidth, 0.3f * volume, blep);
        naive += root.frame (dt, 1.0f, rootWidth, 0.22f, blep);
        main[i] = blep.push (naive);

        // The noise channel: a new random level at every tick of its clock, the steps band-limited.
        const float noiseDt = std::min (dt * 8.0f, 0.5f);
        // With the increment capped at 0.5 there is at most one tick per frame, so a single
        // subtraction is enough.
        noisePhase += noiseDt;
        if (noisePhase >= 1.0f)
        {
            noisePhase -= 1.0f;
            const float next = nextRandomFloat() * 2.0f - 1.0f;
            // The second argument is the share of the frame elapsed since the tick: a phase of 0.1
            // after wrapping with an increment of 0.4 gives 0.25.
            noiseBlep.addStep ((next - noiseValue) * volume * 0.5f, std::clamp (noisePhase / noiseDt, 0.0f, 1.0f));
            noiseValue = next;
        }
        aux[i] = noiseBlep.push (noiseValue * volume * 0.5f);
    }
}

void SwarmEngine::reset() noexcept
{
    for (int v = 0; v < voices; ++v)
    {
        saws[v].phase = wrap01 (0.61f * (float) v);
        drift[v] = driftTarget[v] = 0.0f;
    }
    for (int v = 0; v < subVoices; ++v)
        subs[v].phase = wrap01 (0.23f * (float) v);
    blep.reset();
    subBlep.reset();
}

void SwarmEngine::render (const EngineBlock& block, float* main, float* aux) noexcept
{
    const int n = block.frames;
    const float spreadCents = 30.0f * block.harmonics.end * block.harmonics.end;
    const float driftCents = 24.0f * block.morph.end * block.morph.end;
    // TIMBRE 0.5 gives 4.5: four saws at full weight and the fifth at half, so saws enter without
    // a jump.
    const float density = 1.0f + 7.0f * block.timbre.end; // saws sounding, the last one partly

    float ratios[voices], weights[voices];
    float power = 0.0f;
    for (int v = 0; v < voices; ++v)
    {
        // Each saw heads for a new random detune about every quarter second, smoothed.
        if (nextRandomFloat() < (float) n / 12000.0f)
            driftTarget[v] = 2.0f * nextRandomFloat() - 1.0f;
        // This smoothing runs once per render call, not per frame, so its speed depends on the
        // block length.
        drift[v] += 0.02f * (driftTarget[v] - drift[v]);
        const float cents = spreadCents * swarmSpread[(size_t) v] + driftCents * drift[v];
        ratios[v] = swarmRatio[(size_t) v] * std::exp2 (cents / 1200.0f);
        // Higher saws are weaker, half at the octave and a quarter two octaves up. The first saw's
        // weight stays 1, so power is at least 1 when its root divides the gain.
        weights[v] = std::clamp (density - (float) v, 0.0f, 1.0f) / swarmRatio[(size_t) v];
        power += weights[v] * weights[v];
    }
    const float gain = 0.3f / std::sqrt (power);
    const float subGain = 0.3f / std::sqrt ((float) subVoices);

    const auto f = clampRamp (block.frequency, minFrequency, maxOscillatorFrequency);
    float dt = f.start;
    const float df = f.increment (n);
    for (int i = 0; i < n; ++i)
    {
        dt += df;
        float naive = 0.0f;
        for (int v = 0; v < voices; ++v)
        {
            const float voiceDt = dt * ratios[v];
            // A saw at 0.225 plays at half level and is silent from 0.25, which hides the pitch
            // limit applied below.
            const float fade = std::clamp ((maxOscillatorFrequency - voiceDt) * 20.0f, 0.0f, 1.0f);
            naive += saws[v].frame (std::min (voiceDt, maxOscillatorFrequency), 0.0f, 0.5f, weights[v] * fade * gain, blep);
        }
        main[i] = blep.push (naive);
        // Each sub runs at half the frequency of the saw with the same index and shares its
        // detune, but not its TIMBRE weight.
        float subNaive = 0.0f;
        for (int v = 0; v < subVoices; ++v)
            subNaive += subs[v].frame (0.5f * dt * ratios[v], 0.0f, 0.5f, subGain, subBlep);
        aux[i] = subBlep.push (subNaive);
    }
}

} // namespace vemla::orvek::macro
