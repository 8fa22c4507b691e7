/*
 * Renders one block of a chosen waveform; for every shape but noise, the pitch glides linearly
 * from the frequency the last ramped block ended on to that of the new note. The shape switch
 * hands the block to one renderer, which reads the modulation sample by sample and leaves its
 * state for the next block. Triangle, saw and pulse share the phase, the carry and the smoothing
 * state, so a change among them continues from whatever the previous shape left there.
 */
#include "hosted/vectorfold/CarrierOscillator.h"

#include "hosted/common/SemitoneRatio.h"
#include "hosted/common/SharedRandom.h"
#include "hosted/spectrum/MacroOscillators.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vemla::orvek
{
namespace
{
constexpr double internalRate = 96000.0;

// Whole notes -48..207 (entry i is note i - 48) in cycles per 96 kHz sample, capped at 0.125.
const std::array<float, 256> noteFrequencyTable = []
{
    std::array<float, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[(std::size_t) i] = (float) std::min (440.0 * std::exp2 ((i - 48 - 69) / 12.0) / internalRate, 0.125);
    return table;
}();

// The linear ramp from the previous block's frequency to the target: sample k = 1..n.
struct FrequencyRamp
{
    // Sample n lands on the target and k = 0 would repeat the previous block's last value, so
    // consecutive blocks join without a step in pitch.
    float start, step;
    FrequencyRamp (float from, float to, int n) noexcept : start (from), step ((to - from) / (float) n) {}
    float at (int k) const noexcept { return start + (float) k * step; }
};

// Linear FM without reversal: r = (x + 1) fr, at least 1e-7.
inline float fmIncrement (float modulation, float frequency) noexcept
{
    // The edge corrections divide by this increment and assume the phase moves forward, so zero
    // and negative results are replaced. A modulation of 0.5 at frequency 0.01 gives 0.015; -1 or
    // less gives the floor.
    const float r = (modulation + 1.0f) * frequency;
    return r <= 0.0f ? 1e-7f : r;
}
} // namespace

std::int32_t phaseOffsetWord (float x) noexcept
{
    // One unit of x is half a cycle: 0.5 becomes 2^30, a quarter of the 32-bit phase circle.
    const float scaled = x * 2147483648.0f;
    // 2^31 itself is out of range; the comparison is false for NaN.
    if (scaled >= -2147483648.0f && scaled < 2147483648.0f)
        return (std::int32_t) scaled;
    return std::numeric_limits<std::int32_t>::min();
}

void CarrierOscillator::init (double sampleRate) noexcept
{
    *this = CarrierOscillator{};
    frequencyPerSample = (float) (100.0 / sampleRate);
    noiseG = 0.0314275f;
    noiseK = 0.01f;
    noiseH = 0.9987f;
}

float CarrierOscillator::noteFrequency (float note) noexcept
{
    // c: 1/256 semitones from note 80, held within 16 bits (so notes -48..207).
    const float scaled = std::fmin (std::fmax (note * 256.0f, -1.0e6f), 1.0e6f);
    // Clamping the float first keeps the integer conversion in range, and fmax turns NaN into the
    // lowest note. The shift rounds down even for negative c, so the low 8 bits are a non-negative
    // fraction: note 60.5 gives c = -4992, entry 108 (note 60) and fraction 128.
    const int c = std::clamp ((int) scaled - 20480, -32768, 32767);
    return noteFrequencyTable[(std::size_t) ((c >> 8) + 128)] * fineSemitoneRatio (c & 255);
}

float CarrierOscillator::render (CarrierShape shape, float note, const float* modulation, float* out, int n) noexcept
{
    const float target = noteFrequency (note);
    switch (shape)
    {
    case CarrierShape::sine:
        renderSine (target, modulation, out, n);
        return 1.0f;
    case CarrierShape::triangle:
        renderTriangle (target, modulation, out, n);
        return 1.0f;
    case CarrierShape::saw:
        renderSaw (target, modulation, out, n);
        return 1.0f;
    case CarrierShape::pulse:
    {
        // Taken before renderPulse overwrites frequencyPerSample, so the gain follows the
        // frequency this block starts from. Lower notes get more: 0.0048 cycles per sample gives
        // 5.
        const float gain = 0.025f / (frequencyPerSample + 0.0002f);
        renderPulse (target, modulation, out, n);
        return gain;
    }
    case CarrierShape::noise:
        renderNoise (target, modulation, out, n);
        return 1.0f;
    }
    return 1.0f;
}

void CarrierOscillator::renderSine (float target, const float* modulation, float* out, int n) noexcept
{
    const FrequencyRamp ramp (frequencyPerSample, target, n);
    const auto& table = macro::sineTable;
    for (int k = 0; k < n; ++k)
    {
        phase += ramp.at (k + 1);
        if (phase >= 1.0f)
            phase -= 1.0f;
        // h: the phase as a 32-bit word, plus the modulation's offset, wrapping modulo 2^32.
        const auto phaseWord = (std::uint32_t) (std::uint64_t) ((double) phase * 4294967296.0);
        // The unsigned sum wraps, so negative offsets work too. Phase 0.25 with modulation 0.5
        // gives 0x80000000: the top 10 bits select entry 512 and the low 22 bits interpolate,
        // which needs one entry past index 1023.
        const std::uint32_t h = phaseWord + (std::uint32_t) phaseOffsetWord (modulation[k]);
        const std::uint32_t index = h >> 22;
        const float fraction = (float) (h & 0x3FFFFFu) * 0x1.0p-22f;
        out[k] = table[index] + (table[index + 1] - table[index]) * fraction;
    }
    frequencyPerSample = target;
}

// Integrates a band-limited square that is output one sample late, so both samples around an edge
// can be corrected. The integrator climbs about 4r per sample for 0.5 / r samples, which is 2 per
// half cycle at any pitch; scaling by r, FM included, keeps the height constant.
void CarrierOscillator::renderTriangle (float target, const float* modulation, float* out, int n) noexcept
{
    const FrequencyRamp ramp (frequencyPerSample, target, n);
    for (int k = 0; k < n; ++k)
    {
        const float r = fmIncrement (modulation[k], ramp.at (k + 1));
        phase += r;
        float held = 0.0f;
        if (secondHalf == 0 && phase >= 0.5f)
        {
            // t is the part of this sample that has passed since the edge. From phase 0.48 with r
            // = 0.04, t is 0.5: the waiting sample rises by 0.125 and the next one starts at 1 -
            // 0.125. The secondHalf flag lets this happen once per cycle.
            const float t = (phase - 0.5f) / r;
            secondHalf = 1;
            carry += 0.5f * t * t;
            held = -0.5f * (1.0f - t) * (1.0f - t);
        }
        float value = carry;
        if (phase >= 1.0f)
        {
            const float t = (phase - 1.0f) / r;
            value = carry - 0.5f * t * t;
            phase -= 1.0f;
            secondHalf = 0;
            // Added rather than assigned, because a large increment can cross 0.5 and 1 in the
            // same step.
            held += 0.5f * (1.0f - t) * (1.0f - t);
        }
        // A leaky integrator of the +-64 square makes the +-1 triangle.
        smoothed += r * 0.0625f * ((value - 0.5f) * 128.0f - smoothed);
        out[k] = smoothed;
        carry = held + (phase >= 0.5f ? 1.0f : 0.0f);
    }
    frequencyPerSample = target;
}

float CarrierOscillator::stepSaw (float r) noexcept
{
    const float s = phase + r;
    if (s >= 1.0f)
    {
        // The falling edge is spread over the sample due now and the next one. From phase 0.98
        // with r = 0.04, t is 0.5, so 0.98 goes out as 0.855 and the next value is 0.02 + 0.125 =
        // 0.145.
        const float t = (s - 1.0f) / r;
        const float value = carry - 0.5f * t * t;
        phase = s - 1.0f;
        carry = phase + 0.5f * (1.0f - t) * (1.0f - t);
        return value;
    }
    const float value = carry;
    phase = s;
    carry = phase;
    return value;
}

void CarrierOscillator::renderSaw (float target, const float* modulation, float* out, int n) noexcept
{
    const FrequencyRamp ramp (frequencyPerSample, target, n);
    for (int k = 0; k < n; ++k)
    {
        const float value = stepSaw (fmIncrement (modulation[k], ramp.at (k + 1)));
        smoothed += (2.0f * value - 1.0f - smoothed) * 0.3f;
        out[k] = smoothed;
    }
    frequencyPerSample = target;
}

void CarrierOscillator::renderPulse (float target, const float* modulation, float* out, int n) noexcept
{
    const FrequencyRamp ramp (frequencyPerSample, target, n);
    for (int k = 0; k < n; ++k)
    {
        // The saw's falling edge, differentiated: one narrow pulse per cycle.
        const float value = stepSaw (fmIncrement (modulation[k], ramp.at (k + 1)));
        // Between edges the difference is just minus the increment, a small negative offset that
        // balances the positive pulse over a cycle.
        smoothed += (previousSawValue - value - smoothed) * 0.25f;
        previousSawValue = value;
        out[k] = 4.0f * smoothed;
    }
    frequencyPerSample = target;
}

void CarrierOscillator::renderNoise (float target, const float* modulation, float* out, int n) noexcept
{
    // A state-variable low-pass at four times the note; g ~ tan (pi c) by polynomial.
    const float c = 4.0f * target, c2 = c * c;
    // The polynomial stays finite near c = 0.5, where the tangent has its pole. The coefficients
    // are set once per block from the target, without a ramp, and frequencyPerSample is left
    // alone.
    noiseG = c * (3.14159265f +
                  c2 * (10.335366f + c2 * (40.820698f + c2 * (161.2053f + c2 * (86.462036f + c2 * 2799.8835f)))));
    noiseK = 1.0f;
    noiseH = 1.0f / (1.0f + noiseK * noiseG + noiseG * noiseG);

    for (int k = 0; k < n; ++k)
    {
        const float noise = nextRandomFloat() * 2.0f - 1.0f;
        // A loud modulation input (power above 1/32) replaces the noise.
        const float x = modulation[k], x2 = x * x;
        noisePower += (x2 - noisePower) * (x2 > noisePower ? 0.01f : 0.0001f);
        // At a tracked power of 1/64 noise and input mix equally. The quick rise and slow decay of
        // the power keep the noise from returning between peaks of the input.
        const float in = x + (noise - x) * std::max (0.0f, 1.0f - 32.0f * noisePower);

        // noiseH solves the feedback loop for the current sample, so the high-pass needs only the
        // two stored states. Both states must be updated after bp and lp have been formed from
        // their old values.
        const float hp = (in - (noiseK + noiseG) * noiseS1 - noiseS2) * noiseH;
        const float dBp = noiseG * hp, bp = dBp + noiseS1;
        const float dLp = noiseG * bp, lp = dLp + noiseS2;
        noiseS1 = bp + dBp;
        noiseS2 = lp + dLp;
        out[k] = lp;
    }
}

} // namespace vemla::orvek
