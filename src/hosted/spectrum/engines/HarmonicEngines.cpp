/*
 * Three ways of making a pitched wave from harmonics without passing the top of the band: summed
 * sines that fade near the limit, precomputed tables chosen by pitch, and oscillators with
 * corrected edges whose notes are folded down by octaves. The tables are built once when the
 * program loads and are afterwards only read, so all wavetable engines share them. Each render
 * ramps the pitch frame by frame and keeps its phases between blocks. The additive engine also
 * carries its partial amplitudes over, gliding them to targets worked out once a block.
 */
#include "hosted/spectrum/engines/HarmonicEngines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace vemla::orvek::macro
{
namespace
{
constexpr float minFrequency = 1.0e-7f;
constexpr float maxOscillatorFrequency = 0.25f;
// Partials above this (cycles per frame) fade out over the last 0.05 below it.
constexpr float partialLimit = 0.45f;

// Turns the distance below the limit into a gain: 0.40 gives 1, 0.42 gives 0.6 and 0.45 gives 0,
// so a partial vanishes gradually during an upward glide.
float partialFade (float cyclesPerFrame) noexcept
{
    return std::clamp ((partialLimit - cyclesPerFrame) * 20.0f, 0.0f, 1.0f);
}

// ---- Wavetables: 4 banks of 6 waves, each at 8 band limits (1, 2, 4 .. 128 harmonics).
constexpr int tableSize = 512;
constexpr int banks = 4;
constexpr int wavesPerBank = 6;
constexpr int bandLimits = 8;

using Table = std::array<float, tableSize + 1>;

// The amplitude of harmonic k (sine phase) of wave w (t = 0..1 across the bank) in bank b.
double harmonicAmplitude (int b, double t, int k)
{
    // k starts at 1, as several banks divide by it. In the first bank the even harmonics scale by
    // 1 - t and are gone at t = 1, leaving the odd ones at 1 / k.
    switch (b)
    {
    case 0:
        return (k % 2 == 0 ? 1.0 - t : 1.0) / k; // saw to square
    case 1:
        // The harmonic strengths of a pulse whose duty goes from 0.5 to 0.05; at 0.5 the even ones
        // are zero.
        return std::sin (3.141592653589793 * k * (0.5 - 0.45 * t)) / k; // narrowing pulse
    case 2:
        // A bump centred on harmonic 2 at t = 0 and on 16 at t = 1. The extra 0.6 on the
        // fundamental keeps the pitch present when the bump has moved away from it.
        return std::exp (-0.125 * std::pow (k - (2.0 + 14.0 * t), 2.0)) + (k == 1 ? 0.6 : 0.0); // formant
    default:
        return std::pow ((double) k, -(2.5 - 2.0 * t)); // spectral tilt
    }
}

// Lays the 192 tables out as (bank * wavesPerBank + wave) * bandLimits + level, the order readGrid
// relies on. Bank 1, wave 2, level 3 is table (6 + 2) * 8 + 3 = 67.
std::vector<Table> makeWavetables()
{
    std::vector<double> sines (tableSize);
    for (int i = 0; i < tableSize; ++i)
        sines[(size_t) i] = std::sin (6.283185307179586 * i / tableSize);

    constexpr int maxHarmonics = 1 << (bandLimits - 1);
    std::vector<Table> tables ((size_t) (banks * wavesPerBank * bandLimits));
    for (int b = 0; b < banks; ++b)
        for (int w = 0; w < wavesPerBank; ++w)
        {
            const double t = (double) w / (wavesPerBank - 1);
            // Each harmonic's amplitude once, not once per table entry: loading the plug-in builds
            // every table.
            std::array<double, maxHarmonics + 1> amplitudes{};
            for (int k = 1; k <= maxHarmonics; ++k)
                amplitudes[(size_t) k] = harmonicAmplitude (b, t, k);
            const size_t first = (size_t) ((b * wavesPerBank + w) * bandLimits);
            for (int level = 0; level < bandLimits; ++level)
            {
                auto& table = tables[first + (size_t) level];
                for (int i = 0; i < tableSize; ++i)
                {
                    double sum = 0.0;
                    // Level L sums the first 2^L harmonics. Harmonic k at entry i is the base sine
                    // at k * i modulo the table length, exact because it repeats: k = 3, i = 200
                    // reads entry 600 - 512 = 88.
                    for (int k = 1; k <= (1 << level); ++k)
                        sum += amplitudes[(size_t) k] * sines[(size_t) ((k * i) % tableSize)];
                    table[(size_t) i] = (float) sum;
                }
            }
            // One gain for every band limit of a wave: the full-band table peaks at 1.
            float peak = 1.0e-6f;
            // Measuring only the richest level and sharing its gain keeps each harmonic equally
            // strong at every level, so changing level with pitch adds or drops upper harmonics
            // without shifting the rest. The small starting peak rules out a division by zero.
            for (float x : tables[first + bandLimits - 1])
                peak = std::max (peak, std::fabs (x));
            for (int level = 0; level < bandLimits; ++level)
            {
                auto& table = tables[first + (size_t) level];
                for (int i = 0; i < tableSize; ++i)
                    table[(size_t) i] /= peak;
                // The extra entry repeats the first, so interpolation from the last point reads
                // the start of the next cycle without a wrap test. It must be copied after the
                // scaling.
                table[tableSize] = table[0];
            }
        }
    return tables;
}

// Built during static initialisation from constants alone, so it depends on no other global, and
// rendering neither builds nor allocates tables.
const std::vector<Table> wavetables = makeWavetables();

// The richest band limit whose top harmonic stays below partialLimit at dt cycles per frame.
int bandLimitFor (float dt) noexcept
{
    // At dt = 0.01 there is room for 45 harmonics; log2 is about 5.5, so level 5 with 32 harmonics
    // is used and its top lies at 0.32. The inner floors keep a tiny dt from dividing by zero and
    // the logarithm from going negative.
    const float harmonics = partialLimit / std::max (dt, 1.0e-6f);
    return std::clamp ((int) std::floor (std::log2 (std::max (harmonics, 1.0f))), 0, bandLimits - 1);
}

float readTable (const Table& table, float phase) noexcept
{
    // Expects a phase from 0 to 1. Should it be exactly 1, the index stays at the last point with
    // a fraction of 1, which reads the repeated entry.
    const float position = phase * (float) tableSize;
    const int index = std::min ((int) position, tableSize - 1);
    const float fraction = position - (float) index;
    return table[(size_t) index] + (table[(size_t) index + 1] - table[(size_t) index]) * fraction;
}

// A point in the bank x wave grid, read bilinearly.
struct GridPoint
{
    int bank = 0, wave = 0;
    float bankFraction = 0.0f, waveFraction = 0.0f;
};

// Blends the two neighbouring waves within each bank, then the two banks. All four reads use the
// same level and phase, so harmonics line up and the blend has no more of them than the level
// allows.
float readGrid (const GridPoint& g, int level, float phase) noexcept
{
    const auto at = [&] (int b, int w)
    { return readTable (wavetables[(size_t) ((b * wavesPerBank + w) * bandLimits + level)], phase); };
    const int b1 = std::min (g.bank + 1, banks - 1), w1 = std::min (g.wave + 1, wavesPerBank - 1);
    const float low = at (g.bank, g.wave) + (at (g.bank, w1) - at (g.bank, g.wave)) * g.waveFraction;
    const float high = at (b1, g.wave) + (at (b1, w1) - at (b1, g.wave)) * g.waveFraction;
    return low + (high - low) * g.bankFraction;
}

// ---- Chords in just intonation, so the chord keeps the root's period where the ratios allow.
constexpr std::array<std::array<float, ChordEngine::notes>, 8> chordRatios{ {
    { 1.0f, 1.5f, 2.0f, 3.0f },        // fifth
    { 1.0f, 4.0f / 3.0f, 1.5f, 2.0f }, // suspended fourth
    { 1.0f, 1.2f, 1.5f, 2.0f },        // minor
    { 1.0f, 1.25f, 1.5f, 2.0f },       // major
    { 1.0f, 2.0f, 3.0f, 4.0f },        // harmonic series
    { 1.0f, 1.25f, 1.5f, 1.75f },      // harmonic seventh
    { 1.0f, 1.25f, 1.5f, 1.875f },     // major seventh
    { 1.0f, 1.2f, 1.5f, 1.8f },        // minor seventh
} };
} // namespace

// ---- ADDITIVE

void AdditiveEngine::reset() noexcept
{
    phase = 0.0f;
    std::fill (std::begin (amplitudes), std::end (amplitudes), 0.0f);
    // Makes the next render take its targets at once instead of gliding up from silence.
    started = false;
}

void AdditiveEngine::render (const EngineBlock& block, float* main, float* aux) noexcept
{
    const int n = block.frames;
    const auto f = clampRamp (block.frequency, minFrequency, partialLimit);
    // The centre moves from partial 1 to 16. The slope falls from 1.48 to 0.08 per partial, and
    // the square makes it change fastest at the steep end: TIMBRE 0.5 already gives 0.43.
    const float centre = 1.0f + 15.0f * block.harmonics.end;
    const float slope = 0.08f + 1.4f * (1.0f - block.timbre.end) * (1.0f - block.timbre.end);
    // Both groups are at full strength in the middle and one of them falls towards each end: MORPH
    // 0.25 gives odd 1 and even 0.5.
    const float odd = std::min (1.0f, 2.0f * (1.0f - block.morph.end)), even = std::min (1.0f, 2.0f * block.morph.end);

    float targets[partials];
    float power = 1.0e-9f;
    for (int p = 0; p < partials; ++p)
    {
        const int k = p + 1;
        targets[p] = std::exp (-slope * std::fabs ((float) k - centre)) * (k % 2 == 1 ? odd : even) *
                     partialFade ((float) k * f.end);
        power += targets[p] * targets[p];
    }
    // Divides by the root of the summed squares so loudness holds steady however many partials are
    // active. The tiny starting power keeps this finite when every partial is faded or muted.
    const float gain = 0.42f / std::sqrt (power);
    for (auto& t : targets)
        t *= gain;
    if (! started)
    {
        std::copy (std::begin (targets), std::end (targets), std::begin (amplitudes));
        started = true;
    }
    // Straight-line glides over the block avoid clicks when the controls move. Each block starts
    // from the amplitudes actually reached, so rounding errors do not build up.
    float steps[partials];
    for (int p = 0; p < partials; ++p)
        steps[p] = (targets[p] - amplitudes[p]) / (float) n;

    float dt = f.start;
    const float df = f.increment (n);
    for (int i = 0; i < n; ++i)
    {
        dt += df;
        phase = wrap01 (phase + dt);
        float odds = 0.0f, evens = 0.0f;
        // Takes an odd and an even partial per pass, which needs an even number of partials to
        // keep p + 1 in range.
        for (int p = 0; p < partials; p += 2)
        {
            // Quadratic phase offsets keep the partials from peaking together.
            const int k = p + 1;
            amplitudes[p] += steps[p];
            amplitudes[p + 1] += steps[p + 1];
            // One phase serves every partial: as k is whole, the wrap from 1 to 0 skips whole
            // cycles and is not heard. The argument is not wrapped and reaches about 45 cycles at
            // partial 24.
            odds += amplitudes[p] * sine ((float) k * phase + 0.037f * (float) (k * k));
            evens += amplitudes[p + 1] * sine ((float) (k + 1) * phase + 0.037f * (float) ((k + 1) * (k + 1)));
        }
        main[i] = odds + evens;
        aux[i] = odds;
    }
}

// ---- WAVETBL

void WavetableEngine::reset() noexcept
{
    phase = 0.0f;
    subPhase = 0.0f;
}

void WavetableEngine::render (const EngineBlock& block, float* main, float* aux) noexcept
{
    const int n = block.frames;
    const auto f = clampRamp (block.frequency, minFrequency, maxOscillatorFrequency);
    const float morph = block.morph.end;
    // Below the middle MORPH sharpens the crossfade between waves to steps; above it, it crushes.
    const float smoothness = std::max (2.0f * morph, 0.001f);
    // Rounding steps per unit of amplitude: 2^11 = 2048 at the middle of MORPH, practically
    // smooth, down to 2 at the top, where the wave is rounded to halves.
    const float crushLevels = std::exp2 (1.0f + 20.0f * (1.0f - morph));

    float dt = f.start, row = block.harmonics.start, position = block.timbre.start;
    const float df = f.increment (n), dRow = block.harmonics.increment (n), dPosition = block.timbre.increment (n);
    for (int i = 0; i < n; ++i)
    {
        dt += df;
        row += dRow;
        position += dPosition;
        GridPoint g;
        const float bankPosition = std::clamp (row, 0.0f, 1.0f) * (banks - 1);
        const float wavePosition = std::clamp (position, 0.0f, 1.0f) * (wavesPerBank - 1);
        // Capped at the last pair, so the far end of the range is bank 2 with a fraction of 1 and
        // the neighbour still exists. The wave index works the same way.
        g.bank = std::min ((int) bankPosition, banks - 2);
        g.wave = std::min ((int) wavePosition, wavesPerBank - 2);
        g.bankFraction = bankPosition - (float) g.bank;
        // Steepens the crossfade about its midpoint. At MORPH 0.25 the smoothness is 0.5, so a
        // fraction of 0.3 becomes 0.5 - 0.2 / 0.5 = 0.1; near MORPH 0 it turns into a switch at
        // the halfway point.
        g.waveFraction = std::clamp (0.5f + (wavePosition - (float) g.wave - 0.5f) / smoothness, 0.0f, 1.0f);

        phase = wrap01 (phase + dt);
        // The octave below needs its own phase: halving the main one would lose track of which of
        // the two cycles it is in.
        subPhase = wrap01 (subPhase + 0.5f * dt);
        float x = readGrid (g, bandLimitFor (dt), phase);
        // At half the pitch twice as many harmonics fit, so the level is chosen afresh and is
        // usually one richer.
        float sub = readGrid (g, bandLimitFor (0.5f * dt), subPhase);
        if (morph > 0.5f)
        {
            x = std::round (x * crushLevels) / crushLevels;
            sub = std::round (sub * crushLevels) / crushLevels;
        }
        main[i] = 0.7f * x;
        aux[i] = 0.7f * sub;
    }
}

// ---- CHORD

void ChordEngine::reset() noexcept
{
    for (int v = 0; v < notes; ++v)
        oscillators[v].phase = 0.0f;
    root = {};
    blep.reset();
    rootBlep.reset();
}

void ChordEngine::render (const EngineBlock& block, float* main, float* aux) noexcept
{
    const int n = block.frames;
    // Eight equal zones, with HARMONICS at exactly 1 clamped into the last; 0.5 selects row 4.
    const auto& chord = chordRatios[(size_t) std::clamp ((int) (block.harmonics.end * (float) chordRatios.size()), 0,
                                                         (int) chordRatios.size() - 1)];
    // At most three notes are raised, so the top one stays put. TIMBRE 0.5 gives 2, turning 1,
    // 1.25, 1.5, 2 into 2, 2.5, 1.5, 2.
    const int inversion = std::clamp ((int) (block.timbre.end * 4.0f), 0, 3);
    float ratios[notes];
    for (int v = 0; v < notes; ++v)
        ratios[v] = chord[(size_t) v] * (v < inversion ? 2.0f : 1.0f);

    const auto f = clampRamp (block.frequency, minFrequency, maxOscillatorFrequency);
    float dt = f.start, blend = block.morph.start;
    const float df = f.increment (n), dBlend = block.morph.increment (n);
    for (int i = 0; i < n; ++i)
    {
        dt += df;
        blend += dBlend;
        float naive = 0.0f;
        for (int v = 0; v < notes; ++v)
        {
            // Notes above the oscillator's range drop by octaves.
            float noteDt = dt * ratios[v];
            // Octave drops keep the note's name while bringing it into range: dt = 0.1 at ratio 3
            // gives 0.3, halved to 0.15. A loop is needed because high ratios may take several
            // halvings.
            while (noteDt > maxOscillatorFrequency)
                noteDt *= 0.5f;
            // The four notes can share one blep because their edge corrections simply add up. All
            // of them must have run before the single push below.
            naive += oscillators[v].frame (noteDt, blend, 0.5f, 0.19f, blep);
        }
        main[i] = blep.push (naive);
        // The root has an oscillator and a blep of its own, so inversions leave it alone and chord
        // corrections do not leak into AUX.
        aux[i] = rootBlep.push (root.frame (dt, blend, 0.5f, 0.5f, rootBlep));
    }
}

} // namespace vemla::orvek::macro
