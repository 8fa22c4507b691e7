#pragma once
// The constant tables of the granular core, built once when the library loads: the
// 1,024-per-cycle sine, grain sizes, the raised-sine window ramp, the arcsine and the spectral
// analysis window, plus the half-rate filter taps and the dry/wet gain curve.

#include <array>
#include <bit>
#include <cstdint>

namespace vemla::orvek
{

inline constexpr int spectralFrameSize = 4096;

struct GranularTables
{
    std::array<float, 1281> sine{};                        // sin(2 pi i / 1,024), cosine at +256
    std::array<float, 257> grainSize{};                    // floor(1,024 x 16^(i / 256))
    std::array<float, 4097> ramp{};                        // sin^2(pi i / 8,192)
    std::array<std::uint16_t, 513> arcsine{};              // asin(i / 512) in 65,536-per-turn units
    std::array<float, spectralFrameSize> spectralWindow{}; // power-complementary at hop N/4
};

const GranularTables& granularTables() noexcept;

// The 45-tap symmetric half-rate low-pass (taps sum to 1).
inline constexpr int halfRateTapCount = 45;
extern const std::array<float, halfRateTapCount> halfRateTaps;

// Wet gain against 16 x dry/wet; the dry gain is the same list reversed (wet^2 + dry^2 = 0.5).
extern const std::array<float, 17> wetGainCurve;

// The six cubic frequency-warp rows (c0..c3) of the spectral processor; row 2 is the identity.
extern const std::array<std::array<float, 4>, 6> spectralWarpRows;

// Linear interpolation in a table at a position already within [0, size - 1].
template <std::size_t N> inline float readGranularTable (const std::array<float, N>& table, float position) noexcept
{
    const int i = (int) position;
    if (i >= (int) N - 1)
        return table[N - 1];
    return table[(std::size_t) i] + (table[(std::size_t) i + 1] - table[(std::size_t) i]) * (position - (float) i);
}

// 1 / sqrt(x) for x > 0: the integer first guess refined by one Newton step (about 0.2 % off).
inline float approximateInverseSqrt (float x) noexcept
{
    const float guess = std::bit_cast<float> (0x5F3759DFu - (std::bit_cast<std::uint32_t> (x) >> 1));
    return guess * (1.5f - 0.5f * x * guess * guess);
}

} // namespace vemla::orvek
