#pragma once
// The cross-modulator's constant tables, filled once while the library loads: the equal-power
// crossfade gains, the wavefolder's transfer curve and the six-times oversampling low-pass.

#include <array>

namespace vemla::orvek
{

// 257 gains (i = 0..256) plus three zero guard entries, so a read at 256 may take "the next".
inline constexpr int crossfadeTableLength = 260;

struct CrossfadeGainTables
{
    // With theta_i = (pi/2) clamp (1.04 i/257 - 0.02, 0, 1): rising = sin (theta_i)/sqrt 2,
    // falling = cos (theta_i)/sqrt 2, so rising^2 + falling^2 = 0.5 on every entry.
    std::array<float, crossfadeTableLength> rising{};
    std::array<float, crossfadeTableLength> falling{};
};

extern const CrossfadeGainTables crossfadeGainTables;

// F[0..4096], read around the centre 2,048: a smooth, non-odd folding curve with ten turning
// points near the centre and flat shoulders towards both ends.
inline constexpr int foldTableCentre = 2048;
inline constexpr int foldTableLast = 4096;
extern const std::array<float, foldTableLast + 1> foldTable;

// The 48-tap symmetric low-pass (unity DC gain) shared by the six-times interpolator and decimator.
inline constexpr int oversamplingTaps = 48;
extern const std::array<float, oversamplingTaps> oversamplingFir;

// Expands the first half of a symmetric FIR, h[N - 1 - j] = h[j].
template <std::size_t Half> constexpr std::array<float, 2 * Half> mirroredFir (const std::array<float, Half>& half)
{
    std::array<float, 2 * Half> taps{};
    for (std::size_t j = 0; j < Half; ++j)
        taps[j] = taps[2 * Half - 1 - j] = half[j];
    return taps;
}

} // namespace vemla::orvek
