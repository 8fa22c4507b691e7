#pragma once
// The trapezoidal state-variable filter. The filters and the editor's filter displays both take
// their coefficients from makeSvfCoefficients, so a drawn response matches the heard one.

#include "modules/dsp/SignalGuards.h"

namespace vemla::orvek
{

struct SvfCoefficients
{
    float g = 0.0f;  // tan (pi fc T)
    float k = 2.0f;  // damping: 1/k is the resonance factor
    float a1 = 0.0f; // 1 / (1 + g (g + k))
    float a2 = 0.0f; // g a1
    float a3 = 0.0f; // g a2
};

SvfCoefficients makeSvfCoefficients (float cutoffHz, float k, float sampleTime) noexcept;

struct SvfOutputs
{
    float low = 0.0f;
    float band = 0.0f;
    float high = 0.0f;
};

// The two integrator states of one channel.
struct SvfState
{
    float ic1 = 0.0f;
    float ic2 = 0.0f;

    SvfOutputs step (const SvfCoefficients& c, float x) noexcept
    {
        const float d = x - ic2;
        const float band = c.a1 * ic1 + c.a2 * d;
        const float low = ic2 + c.a2 * ic1 + c.a3 * d;
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;
        return {low, band, x - c.k * band - low};
    }

    // Keeps a non-finite value from staying in the integrators.
    void clampStates (float limit) noexcept
    {
        ic1 = clampFinite (ic1, -limit, limit);
        ic2 = clampFinite (ic2, -limit, limit);
    }
};

} // namespace vemla::orvek
