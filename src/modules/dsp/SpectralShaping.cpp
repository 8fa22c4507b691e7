/*
 * Turns panel-style settings such as pivot, tilt, vowel and spread into the frequencies and gains
 * of three filter responses. Each function works from its arguments alone. Where a limitHz is
 * passed, it must not lie below the lower bound of 10 or 20 Hz, because std::clamp requires
 * ordered bounds.
 */
#include "modules/dsp/SpectralShaping.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
constexpr float twoPi = 6.2831855f;

// Formants 1..3 in Hz of the five vowels.
constexpr float formantTable[5][3] = {
    { 800.0f, 1150.0f, 2900.0f }, { 400.0f, 1700.0f, 2600.0f }, { 350.0f, 2000.0f, 2800.0f },
    { 450.0f, 800.0f, 2830.0f },  { 325.0f, 700.0f, 2530.0f },
};
} // namespace

std::array<float, 3> bandFrequencies (float centreHz, float spread, float limitHz) noexcept
{
    std::array<float, 3> f;
    for (int i = 0; i < 3; ++i)
        f[(size_t) i] = std::clamp (centreHz * std::exp2 ((float) (i - 1) * spread), 10.0f, limitHz);
    return f;
}

std::array<float, 3> bandGainTilt (float tilt) noexcept
{
    return { 1.0f - 0.75f * tilt, 1.0f, 1.0f + 0.75f * tilt };
}

ToneFilterSnapshot makeTiltCoefficients (float pivotHz, float tiltDb, float stereoTilt, float drive, float mix,
                                         float level, float sampleTime, float sampleRate, int channels,
                                         bool rightUnconnected) noexcept
{
    ToneFilterSnapshot r;
    r.pivotHz = pivotHz;
    r.coefficient = 1.0f - std::exp (-twoPi * pivotHz * sampleTime);
    // The clamp acts on each side after the stereo offset: 15 dB with stereo tilt 1 gives 21, held
    // to 18, on the left and 9 on the right.
    r.leftTiltDb = std::clamp (tiltDb + 6.0f * stereoTilt, -18.0f, 18.0f);
    r.rightTiltDb = std::clamp (tiltDb - 6.0f * stereoTilt, -18.0f, 18.0f);
    // Dividing by 40 instead of 20 gives each end half the tilt: 6 dB becomes -3 dB low and +3 dB
    // high.
    r.leftLowGain = std::pow (10.0f, -r.leftTiltDb / 40.0f);
    r.rightLowGain = std::pow (10.0f, -r.rightTiltDb / 40.0f);
    r.leftHighGain = std::pow (10.0f, r.leftTiltDb / 40.0f);
    r.rightHighGain = std::pow (10.0f, r.rightTiltDb / 40.0f);
    r.drive = drive;
    r.mix = mix;
    r.level = level;
    r.sampleRate = sampleRate;
    r.channels = (std::uint8_t) channels;
    r.rightUnconnected = rightUnconnected ? 1 : 0;
    r.valid = 1;
    return r;
}

std::array<float, 3> formantFrequencies (float rootHz, float vowel, float spread, float limitHz) noexcept
{
    // Between rows i and j, t is the blend: vowel 1.5 lies halfway from row 1 to row 2. At 4 both
    // rows are the last one, so the blend changes nothing.
    const int i = std::clamp ((int) std::floor (vowel), 0, 4);
    const int j = std::min (i + 1, 4);
    const float t = vowel - (float) i;
    std::array<float, 3> f;
    for (int k = 0; k < 3; ++k)
    {
        const float tableHz = formantTable[i][k] + (formantTable[j][k] - formantTable[i][k]) * t;
        // Spread 1 keeps the table value, 0 puts every formant on 1 kHz, and 2 moves 800 Hz to 640
        // Hz and 2,000 Hz to 4,000 Hz, before the root scaling.
        f[(size_t) k] = std::clamp (std::pow (tableHz / 1000.0f, spread) * 1000.0f * (rootHz / 110.0f), 20.0f, limitHz);
    }
    return f;
}

FormantOutputs mixFormantBands (float band1, float band2, float band3, float gain) noexcept
{
    return { (0.72f * band1 + band2 + 0.58f * band3) * 0.44f * gain, (band1 + band3) * 0.5f * gain, band2 * gain };
}

} // namespace vemla::orvek
