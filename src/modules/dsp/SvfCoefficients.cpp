/*
 * Computes the filter coefficients from a tangent-warped cutoff, which must stay above 0 and below
 * half the sample rate for g to be positive and finite.
 */
#include "modules/dsp/SvfCoefficients.h"

#include "modules/dsp/SignalGuards.h"

#include <cmath>

namespace vemla::orvek
{

SvfCoefficients makeSvfCoefficients (float cutoffHz, float k, float sampleTime) noexcept
{
    SvfCoefficients c;
    c.g = std::tan (cutoffHz * 3.1415927f * sampleTime);
    c.k = k;
    c.a1 = 1.0f / (1.0f + c.g * (c.g + k));
    c.a2 = c.g * c.a1;
    c.a3 = c.g * c.a2;
    return c;
}

} // namespace vemla::orvek
