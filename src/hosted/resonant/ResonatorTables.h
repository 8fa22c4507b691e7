#pragma once
// Lookup tables and the small filter shared by the resonator's models: mode quality, string
// stiffness, FM operator ratios, the string's loop-delay correction and a sine table, plus the
// state-variable filter that shapes excitations and runs every modal mode.

#include <array>
#include <cstdint>

namespace vemla::orvek
{

struct ResonatorTables
{
    std::array<float, 257> modeQuality{};         // 10^(i / 64)
    std::array<float, 257> stiffness{};           // -0.0625 .. 2, read at structure x 256
    std::array<float, 129> fmRatio{};             // modulator interval in semitones, at structure x 128
    std::array<float, 257> loopDelayCorrection{}; // atan (2^(-i / 12)) / pi
    std::array<float, 4097> sine{};               // sin (2 pi i / 4096)
};

const ResonatorTables& resonatorTables() noexcept;

// Linear interpolation at position (entry trunc (position) towards the next). The position is
// held to the table, so the last entry is read exactly at the far edge and never past it.
template <std::size_t N> float readTable (const std::array<float, N>& table, float position) noexcept
{
    constexpr float last = (float) (N - 1);
    position = position > 0.0f ? (position < last ? position : last) : 0.0f; // NaN reads entry 0
    auto i = (std::size_t) position;
    if (i > N - 2)
        i = N - 2;
    return table[i] + (table[i + 1] - table[i]) * (position - (float) i);
}

float modeQualityAt (float damping) noexcept;
float stiffnessAt (float structure) noexcept;
float fmRatioSemitones (float structure) noexcept;
float loopDelayCorrectionAt (float index) noexcept;

// Sine of a 32-bit phase: top 12 bits index the table, the next 20 interpolate.
float sineOfPhase (std::uint32_t phase) noexcept;

// A phase offset or increment in cycles as a 32-bit phase (wrapped; non-finite counts as 0).
std::uint32_t cyclesToPhase (float cycles) noexcept;

// The excitation filters' prewarp: about tan (pi x) for a cutoff x in cycles per sample.
inline float excitationFilterG (float x) noexcept
{
    return (11.583945f * x * x + 3.14159265358979f) * x;
}

// A state-variable filter: high-pass first, then band and low from two integrators.
struct ResonatorSvf
{
    float g = 0.0314275f;
    float k = 0.01f;
    float h = 0.9987f;
    float s1 = 0.0f;
    float s2 = 0.0f;

    void setCoefficients (float gain, float damping) noexcept
    {
        g = gain;
        k = damping;
        h = 1.0f / (1.0f + k * g + g * g);
    }

    // Returns the low-pass output; band is the band-pass output of the same step.
    float step (float in, float& band) noexcept
    {
        const float hp = (in - (k + g) * s1 - s2) * h;
        const float dBp = g * hp;
        band = dBp + s1;
        const float dLp = g * band;
        const float lp = dLp + s2;
        s1 = band + dBp;
        s2 = lp + dLp;
        return lp;
    }

    float lowPass (float in) noexcept
    {
        float band;
        return step (in, band);
    }

    void lowPassInPlace (float* samples, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
            samples[i] = lowPass (samples[i]);
    }

    // Back to the idle coefficients and silence.
    void reset() noexcept { *this = ResonatorSvf{}; }
    void flushStates() noexcept;
};

} // namespace vemla::orvek
