/*
 * Sweeps two all-pass frequencies from one phase and turns a frequency into its filter
 * coefficient.
 */
#include "modules/dsp/PhaserSweep.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
float sweptFrequency (double phase, float centreHz, float octaves, float upperHz) noexcept
{
    const auto phase01 = (float) (phase - std::floor (phase));
    // With 2 octaves around 500 Hz, phase 0.25 gives 2000 Hz and 0.75 gives 125 Hz.
    const float hz = centreHz * std::exp2 (std::sin (2.0f * 3.1415927f * phase01) * octaves);
    return std::clamp (hz, 20.0f, upperHz);
}
} // namespace

std::pair<float, float> sweptFrequencyPair (double phase, float centreHz, float span, float depth, float stereo,
                                            float upperHz) noexcept
{
    const float octaves = span * depth;
    // Stereo 1 puts the second sweep half a cycle away, moving opposite to the first.
    return { sweptFrequency (phase, centreHz, octaves, upperHz),
             sweptFrequency (phase + 0.5 * (double) stereo, centreHz, octaves, upperHz) };
}

float allPassCoefficient (float frequencyHz, float sampleTime) noexcept
{
    // At a quarter of the sample rate t is 1 and the coefficient 0.
    const float t = std::tan (3.1415927f * frequencyHz * sampleTime);
    return (1.0f - t) / (1.0f + t);
}

} // namespace vemla::orvek
