/*
 * Computes the granular core's lookup tables once, during static initialisation, and hands them
 * out as one constant object. Static initialisers in other source files must not read them, since
 * the order between files is not fixed. The filter taps, gain curve and warp rows are plain
 * literal lists.
 */
#include "hosted/granular/GranularTables.h"

#include <cmath>
#include <numbers>

namespace vemla::orvek
{
namespace
{
// The analysis/synthesis window: w = sqrt(F), F the running sum of the kernel sin^1.3 normalised
// to 1 at the centre and mirrored, so w[i]^2 + w[i + N/2]^2 = 1 and four frames at hop N/4
// sum their squared windows to 2.
void fillSpectralWindow (std::array<float, spectralFrameSize>& window)
{
    constexpr int half = spectralFrameSize / 2;
    std::array<double, half + 1> sum{};
    // Sampling at n + 0.5 makes the kernel symmetric, so sum[i] + sum[half - i] equals sum[half];
    // the power-complementary property rests on this. At i = 1,024 the ratio is 0.5 and w is
    // 0.7071.
    for (int n = 0; n < half; ++n)
        sum[(std::size_t) n + 1] =
            sum[(std::size_t) n] + std::pow (std::sin (std::numbers::pi * (n + 0.5) / half), 1.3);
    for (int i = 0; i <= half; ++i)
    {
        const auto w = (float) std::sqrt (sum[(std::size_t) i] / sum[half]);
        window[(std::size_t) i] = w;
        // Index 0 has no mirror cell inside the array, and the centre is its own mirror.
        if (i > 0 && i < half)
            window[(std::size_t) (spectralFrameSize - i)] = w;
    }
}

GranularTables makeTables()
{
    GranularTables t;
    for (std::size_t i = 0; i < t.sine.size(); ++i)
        t.sine[i] = (float) std::sin (2.0 * std::numbers::pi * (double) i / 1024.0);
    for (std::size_t i = 0; i < t.grainSize.size(); ++i)
        t.grainSize[i] = (float) std::floor (1024.0 * std::pow (16.0, (double) i / 256.0));
    for (std::size_t i = 0; i < t.ramp.size(); ++i)
    {
        const double s = std::sin (std::numbers::pi * (double) i / 8192.0);
        t.ramp[i] = (float) (s * s);
    }
    // Entry 256 is asin(0.5), a twelfth of a turn: 5,461.
    for (std::size_t i = 0; i < 512; ++i)
        t.arcsine[i] = (std::uint16_t) std::floor (std::asin ((double) i / 512.0) * 32768.0 / std::numbers::pi);
    // A full quarter turn would be 16,384; this entry stays one below it.
    t.arcsine[512] = 16383;
    fillSpectralWindow (t.spectralWindow);
    return t;
}

const GranularTables tables = makeTables();
} // namespace

const GranularTables& granularTables() noexcept
{
    return tables;
}

const std::array<float, halfRateTapCount> halfRateTaps = {
    -0.0006929f, -0.0058947f, 0.0004394f,  0.0053520f,  0.0018336f, -0.0071039f, -0.0052756f, 0.0079991f,  0.0102988f,
    -0.0071911f, -0.0167576f, 0.0036283f,  0.0242375f,  0.0040203f, -0.0320882f, -0.0177552f, 0.0394741f,  0.0420061f,
    -0.0455368f, -0.0927062f, 0.0495244f,  0.3157869f,  0.4528032f, 0.3157869f,  0.0495244f,  -0.0927062f, -0.0455368f,
    0.0420061f,  0.0394741f,  -0.0177552f, -0.0320882f, 0.0040203f, 0.0242375f,  0.0036283f,  -0.0167576f, -0.0071911f,
    0.0102988f,  0.0079991f,  -0.0052756f, -0.0071039f, 0.0018336f, 0.0053520f,  0.0004394f,  -0.0058947f, -0.0006929f,
};

// At dry/wet 0.5 both gains read entry 8, and 0.25 + 0.25 = 0.5.
const std::array<float, 17> wetGainCurve = { 0.0f,       0.0499408f, 0.1215722f, 0.1919374f, 0.2603034f, 0.3259581f,
                                             0.3882177f, 0.4464338f, 0.5f,       0.5483583f, 0.5910050f, 0.6274961f,
                                             0.6574513f, 0.6805586f, 0.6965775f, 0.7053410f, 0.7071068f };

// Coefficients run from the cube down to the constant: row 3 maps 0.5 to 0.125 + 0.25 = 0.375.
const std::array<std::array<float, 4>, 6> spectralWarpRows = { {
    { 10.5882f, -14.8824f, 5.29412f, 0.0f },
    { -7.3333f, 9.0f, -1.79167f, 0.125f },
    { 0.0f, 0.0f, 1.0f, 0.0f },
    { 0.0f, 0.5f, 0.5f, 0.0f },
    { -7.3333f, 9.5f, -2.416667f, 0.25f },
    { -7.3333f, 9.5f, -2.416667f, 0.25f },
} };

} // namespace vemla::orvek
