/*
 * Renders two subtractive voices block by block: one oscillator through a moving resonant
 * low-pass, and a pair in which a wrap of the first restarts the second. Both turn the block's
 * start and end values into per-frame steps, so the controls glide instead of jumping at block
 * edges. The oscillators are handed a DelayedBlep while they advance, and the plain waveform value
 * is then pushed through it to give the sample that is filtered or mixed. Phases, blep contents
 * and filter state carry over between blocks until a reset.
 */
#include "hosted/spectrum/engines/VirtualAnalogEngines.h"

#include "hosted/common/HostedMath.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek::macro
{
namespace
{
constexpr float minFrequency = 1.0e-7f;
constexpr float maxOscillatorFrequency = 0.25f; // 12 kHz: the polyBLEP residuals stay clean below

// The filter's tan(pi fc) and damping for a block's end values.
void filterTarget (const EngineBlock& block, float& g, float& k) noexcept
{
    const float pitch = std::clamp (block.frequency.end, minFrequency, maxOscillatorFrequency);
    // TIMBRE spans eight octaves above the pitch: at 0.01 cycles per frame, 0.5 gives 0.01 * 16 =
    // 0.16, while 1 would give 2.56 and is held at 0.23. The upper limit keeps the tangent well
    // short of its pole at 0.5.
    const float cutoff = std::clamp (pitch * std::exp2 (block.timbre.end * 8.0f), 25.0f / frameRate, 0.23f);
    g = tanPiApprox (cutoff);
    k = 2.0f - 1.88f * block.morph.end; // Q 0.5 .. 8
}
} // namespace

void FilteredOscillatorEngine::reset() noexcept
{
    oscillator = {};
    blep.reset();
    filter = {};
    g = 0.0f;
    k = 2.0f;
    started = false;
}

void FilteredOscillatorEngine::render (const EngineBlock& block, float* main, float* aux) noexcept
{
    const int n = block.frames;
    const auto f = clampRamp (block.frequency, minFrequency, maxOscillatorFrequency);
    float targetG = 0.0f, targetK = 2.0f;
    filterTarget (block, targetG, targetK);
    // After a reset there is no earlier block to glide from, so the targets are taken at once;
    // otherwise the cutoff would sweep up from g = 0.
    if (! started)
    {
        g = targetG;
        k = targetK;
        started = true;
    }
    const float dG = (targetG - g) / (float) n, dK = (targetK - k) / (float) n;
    const float df = f.increment (n), dBlend = block.harmonics.increment (n);
    float dt = f.start, blend = block.harmonics.start;

    for (int i = 0; i < n; ++i)
    {
        dt += df;
        blend += dBlend;
        g += dG;
        k += dK;
        const float naive = oscillator.frame (dt, blend, 0.5f, 1.0f, blep);
        const float x = blep.push (naive);

        // The trapezoidal SVF (as makeSvfCoefficients), with its coefficients moved every frame.
        SvfCoefficients c;
        c.g = g;
        c.k = k;
        c.a1 = 1.0f / (1.0f + g * (g + k));
        c.a2 = g * c.a1;
        c.a3 = g * c.a2;
        const float low = filter.step (c, x).low;
        // Resonance lifts the partials near the cutoff by up to 1/k: keep the loudness about even.
        main[i] = low * 0.62f * std::sqrt (k * 0.5f);
        aux[i] = x * 0.55f;
    }
}

void SyncedPairEngine::reset() noexcept
{
    master = {};
    slave = {};
    masterBlep.reset();
    slaveBlep.reset();
}

void SyncedPairEngine::render (const EngineBlock& block, float* main, float* aux) noexcept
{
    const int n = block.frames;
    const auto f = clampRamp (block.frequency, minFrequency, maxOscillatorFrequency);
    const float df = f.increment (n), dBlend = block.timbre.increment (n);
    // Oscillator 2 runs 0..36 semitones above (MORPH) plus up to 7 semitones of detune (HARMONICS).
    const auto ratioOf = [] (float morph, float harmonics)
    { return std::exp2 ((morph * 36.0f + harmonics * 7.0f) * (1.0f / 12.0f)); };
    // Only the block ends need exp2; the ratio moves linearly between them. MORPH 1 with HARMONICS
    // 0 gives 2^3 = 8, and both at 1 give 2^(43/12), about 12.
    float ratio = ratioOf (block.morph.start, block.harmonics.start);
    const float dRatio = (ratioOf (block.morph.end, block.harmonics.end) - ratio) / (float) n;
    float dt = f.start, blend = block.timbre.start;

    for (int i = 0; i < n; ++i)
    {
        dt += df;
        blend += dBlend;
        ratio += dRatio;
        const float dt2 = std::min (dt * ratio, maxOscillatorFrequency);
        const float width = std::clamp (0.5f, dt2, 1.0f - dt2);

        const float before = master.phase;
        const float m = master.frame (dt, blend, 0.5f, 1.0f, masterBlep);
        if (master.phase < before) // the master wrapped master.phase / dt frames ago: restart the slave there
        {
            // d is the part of the frame left after the wrap. With dt = 0.1 and a phase going from
            // 0.96 to 0.06, d is 0.6: the slave runs the first 0.4 of the frame, restarts, then
            // runs the other 0.6. Restarting on whole frames would make the sync period jitter.
            const float d = std::clamp (master.phase / dt, 0.0f, 1.0f);
            slave.run (dt2, blend, width, 1.0f, d, 1.0f, slaveBlep);
            slave.restart (blend, width, d, 1.0f, slaveBlep);
            slave.run (dt2, blend, width, d, 0.0f, 1.0f, slaveBlep);
        }
        else
        {
            slave.run (dt2, blend, width, 1.0f, 0.0f, 1.0f, slaveBlep);
        }
        const float s = slaveBlep.push (SawPulseOscillator::value (slave.phase, blend, width));
        const float mo = masterBlep.push (m);
        main[i] = (mo + s) * 0.36f;
        aux[i] = s * 0.55f;
    }
}

} // namespace vemla::orvek::macro
