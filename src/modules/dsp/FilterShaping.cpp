/*
 * Maps control values to filter coefficients, drive gains and blends, each result depending on the
 * arguments alone.
 */
#include "modules/dsp/FilterShaping.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
constexpr float twoPi = 6.2831855f;

float lerp (float a, float b, float t) noexcept
{
    return a + (b - a) * t;
}
} // namespace

float onePoleCoefficient (float frequencyHz, float sampleTime) noexcept
{
    // The clamp keeps the coefficient strictly between 0 and 1, as the ladder's stability test
    // requires; 1 kHz at 48 kHz gives about 0.123.
    return std::clamp (1.0f - std::exp (-twoPi * frequencyHz * sampleTime), 0.0001f, 0.96f);
}

float resonanceToDamping (float resonance) noexcept
{
    // Resonance 1 gives 0.12; the floor takes over only above about 1.02.
    return std::max (2.0f * (1.0f - 0.94f * resonance), 0.08f);
}

DriveFactors asymmetricDriveFactors (float drive, float character) noexcept
{
    return { (5.0f + 2.5f * character) * drive + 1.0f, (5.0f - 2.5f * character) * drive + 1.0f };
}

float asymmetricTanh (float x, DriveFactors factors) noexcept
{
    const float k = x >= 0.0f ? factors.positive : factors.negative;
    // Dividing by tanh (k) needs a nonzero k; drive 0 gives k = 1.
    return std::tanh (k * x) / std::tanh (k);
}

float ladderSaturate (float x) noexcept
{
    const float y = std::tanh (0.22f * x) / 0.22f;
    return std::fabs (y) < 1e-20f ? 0.0f : y;
}

float spreadCutoff (float cutoffHz, float spread, bool upper, float limitHz) noexcept
{
    const float octaves = upper ? 0.5f * spread : -0.5f * spread;
    // A spread of 2 around 1000 Hz gives 2000 and 500 Hz; limitHz must be at least 10.
    return std::clamp (cutoffHz * std::exp2 (octaves), 10.0f, limitHz);
}

float crossfade3 (float a, float b, float c, float x) noexcept
{
    if (x < 0.5f)
        return lerp (a, b, 2.0f * x);
    return lerp (b, c, 2.0f * (x - 0.5f));
}

} // namespace vemla::orvek
