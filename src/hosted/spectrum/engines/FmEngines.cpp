/*
 * Four frequency-modulation voices rendered a block at a time, with phases counted in cycles from
 * 0 to 1 and modulation indices in radians, hence the factors of 1 / twoPi. A strike first refills
 * the shared envelope, then the variant picks one of three loops. Each loop ramps its controls,
 * advances the phases, caps the index so the sidebands stay in band, and computes modulators
 * before the operators they feed. Phases, feedback and envelope carry over from block to block, so
 * the sound runs on without a seam until reset clears them.
 */
#include "hosted/spectrum/engines/FmEngines.h"

#include "hosted/spectrum/MacroOscillators.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vemla::orvek::macro
{
namespace
{
constexpr float minFrequency = 1.0e-7f;
constexpr float maxCarrier = 0.2f;
constexpr float twoPi = 6.2831853f;

// Modulator and upper-modulator ratios of the bell stack; the middle of HARMONICS is harmonic.
constexpr std::array<std::array<float, 2>, 8> bellRatios{ { { 1.41f, 2.0f },
                                                            { 2.76f, 5.4f },
                                                            { 3.5f, 7.0f },
                                                            { 2.0f, 3.0f },
                                                            { 3.0f, 5.0f },
                                                            { 4.0f, 1.0f },
                                                            { 1.73f, 3.46f },
                                                            { 5.19f, 1.0f } } };

// Splits 0..1 into equal zones: with 8 steps, 0.5 gives 4. An x of exactly 1 would give 8, so the
// clamp folds it into the last step, 7, and keeps table lookups in range.
int stepOf (float x, int steps) noexcept
{
    return std::clamp ((int) (x * (float) steps), 0, steps - 1);
}

// The largest index (radians) whose sidebands around carrier f at modulator spacing fm stay below 0.45.
float indexLimit (float f, float fm) noexcept
{
    // Solves f + (index + 1) * fm = 0.45 for the index. With f = 0.05 and fm = 0.1 that is 0.4 /
    // 0.1 - 1 = 3. A negative result means even the first sideband is too high, so the index
    // becomes 0 and the operator a plain sine.
    return std::max (0.0f, (0.45f - f) / std::max (fm, 1.0e-6f) - 1.0f);
}

// The factor that, applied once a frame, brings a level down to 1/e (about 37 %) after the given
// time, which must be above zero.
float decayPerFrame (float seconds) noexcept
{
    return std::exp (-1.0f / (seconds * frameRate));
}
} // namespace

void FmEngine::reset() noexcept
{
    phases[0] = phases[1] = phases[2] = 0.0f;
    feedback[0] = feedback[1] = 0.0f;
    // At 0 the envelope counts as fully fallen: until a strike the bass plays at 35 % of its
    // index, and the stack at full depth has no modulation.
    envelope = 0.0f;
}

void FmEngine::render (const EngineBlock& block, float* main, float* aux) noexcept
{
    // Must come before the loops, which decay the envelope from here. Phases are left alone, so a
    // strike brightens the tone without restarting its waveform.
    if (block.strike)
        envelope = 1.0f;
    switch (variant)
    {
    case FmVariant::integerPair:
    case FmVariant::continuousPair:
        renderPair (block, main, aux);
        break;
    case FmVariant::bellStack:
        renderStack (block, main, aux);
        break;
    case FmVariant::fallingBass:
        renderBass (block, main, aux);
        break;
    }
}

// Carrier at the pitch, modulator at the ratio, the modulator fed back on itself.
void FmEngine::renderPair (const EngineBlock& block, float* main, float* aux) noexcept
{
    const int n = block.frames;
    const auto f = clampRamp (block.frequency, minFrequency, maxCarrier);
    const bool integer = variant == FmVariant::integerPair;
    // At the middle of HARMONICS the integer form gives step 4, so ratio 5, while the continuous
    // form gives 2^0 = 1; its ends are 2^-3 = 1/8 and 2^3 = 8.
    const auto ratioOf = [integer] (float h)
    { return integer ? (float) (stepOf (h, 8) + 1) : std::exp2 ((h - 0.5f) * 6.0f); };
    // Read once from the end of the ramp and held for the block. A change of ratio alters only the
    // modulator's speed, since its phase is accumulated and so does not jump.
    const float ratio = ratioOf (block.harmonics.end);
    float index = block.timbre.start * 5.0f, beta = block.morph.start * 1.3f;
    const float dIndex = (block.timbre.end * 5.0f - index) / (float) n;
    const float dBeta = (block.morph.end * 1.3f - beta) / (float) n;
    float dt = f.start;
    const float df = f.increment (n);

    for (int i = 0; i < n; ++i)
    {
        // Controls step before they are used, so the last frame of the block lands on the end
        // values.
        dt += df;
        index += dIndex;
        beta += dBeta;
        const float fm = dt * ratio;
        // Feedback gives the modulator overtones of its own, so the spacing passed to the limit is
        // widened by 1 + beta, which lowers the permitted index.
        const float limitedIndex = std::min (index, indexLimit (dt, fm * (1.0f + beta)));
        phases[0] = wrap01 (phases[0] + dt);
        phases[1] = wrap01 (phases[1] + fm);
        const float modulator = sine (phases[1] + beta * 0.5f * (feedback[0] + feedback[1]) * (1.0f / twoPi));
        // The older output has to be moved along before the newer one overwrites it.
        feedback[1] = feedback[0];
        feedback[0] = modulator;
        const float carrier = sine (phases[0] + limitedIndex * modulator * (1.0f / twoPi));
        main[i] = carrier * 0.7f;
        aux[i] = (integer ? modulator : sine (phases[0])) * 0.6f;
    }
}

// Operator 3 modulates 2, which modulates the carrier; the index follows an envelope of depth MORPH.
void FmEngine::renderStack (const EngineBlock& block, float* main, float* aux) noexcept
{
    const int n = block.frames;
    const auto f = clampRamp (block.frequency, minFrequency, maxCarrier);
    const auto& ratio = bellRatios[(size_t) stepOf (block.harmonics.end, (int) bellRatios.size())];
    // Per-frame decay with a time constant of 0.6 s, slower than the bass's 0.25 s.
    const float fall = decayPerFrame (0.6f);
    float dt = f.start, index = block.timbre.start * 4.0f, depth = block.morph.start;
    const float df = f.increment (n), dIndex = (block.timbre.end * 4.0f - index) / (float) n;
    const float dDepth = block.morph.increment (n);

    for (int i = 0; i < n; ++i)
    {
        dt += df;
        index += dIndex;
        depth += dDepth;
        envelope *= fall;
        const float f2 = dt * ratio[0], f3 = dt * ratio[1];
        // Depth 0 leaves the index constant and depth 1 makes it follow the envelope entirely. At
        // depth 0.5 with the envelope at 0.2 the factor is 0.5 + 0.1 = 0.6.
        const float shaped = index * (1.0f - depth + depth * envelope);
        // Operator 2 already carries sidebands from operator 3, so the carrier's limit counts f2 +
        // f3 as its spacing. The next limit treats operator 2 as a carrier in its own right.
        const float i2 = std::min (shaped, indexLimit (dt, f2 + f3));
        const float i3 = std::min (shaped * 0.6f, indexLimit (f2, f3));
        phases[0] = wrap01 (phases[0] + dt);
        phases[1] = wrap01 (phases[1] + f2);
        phases[2] = wrap01 (phases[2] + f3);
        const float op3 = sine (phases[2]);
        const float op2 = sine (phases[1] + i3 * op3 * (1.0f / twoPi));
        const float op1 = sine (phases[0] + i2 * op2 * (1.0f / twoPi));
        main[i] = op1 * 0.7f;
        aux[i] = op2 * 0.6f;
    }
}

// A modulator at 1..6 times the pitch into a carrier fed back on itself; the index falls from its
// full value to 35 % after each strike.
void FmEngine::renderBass (const EngineBlock& block, float* main, float* aux) noexcept
{
    const int n = block.frames;
    const auto f = clampRamp (block.frequency, minFrequency, maxCarrier);
    const float ratio = (float) (stepOf (block.harmonics.end, 6) + 1);
    const float fall = decayPerFrame (0.25f);
    float dt = f.start, index = block.timbre.start * 5.0f, beta = block.morph.start * 1.1f;
    const float df = f.increment (n), dIndex = (block.timbre.end * 5.0f - index) / (float) n;
    const float dBeta = (block.morph.end * 1.1f - beta) / (float) n;

    for (int i = 0; i < n; ++i)
    {
        dt += df;
        index += dIndex;
        beta += dBeta;
        envelope *= fall;
        const float fm = dt * ratio;
        // The envelope scales the index from 1 down to 0.35. Here the feedback is on the carrier,
        // so its frequency, not the modulator spacing, is widened by 1 + beta in the limit.
        const float shaped = std::min (index * (0.35f + 0.65f * envelope), indexLimit (dt * (1.0f + beta), fm));
        phases[0] = wrap01 (phases[0] + dt);
        phases[1] = wrap01 (phases[1] + fm);
        const float modulation = shaped * sine (phases[1]) * (1.0f / twoPi);
        const float carrier =
            sine (phases[0] + modulation + beta * 0.5f * (feedback[0] + feedback[1]) * (1.0f / twoPi));
        feedback[1] = feedback[0];
        feedback[0] = carrier;
        main[i] = carrier * 0.7f;
        // Uses the same phase and modulation as the main output but leaves out the feedback term,
        // so the two differ only by MORPH's effect.
        aux[i] = sine (phases[0] + modulation) * 0.6f;
    }
}

} // namespace vemla::orvek::macro
