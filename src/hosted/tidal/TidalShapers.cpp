#include "hosted/tidal/TidalShapers.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// Moves the phase by the offset (wrapped into 0..1) and lets the corner search see the jump of
// the offset since the last call as part of this sample's increment.
void applyOffset (ShaperState& state, float& phase, float& increment, float offset) noexcept
{
    if (offset == 0.0f)
        return;
    phase += offset;
    if (phase >= 1.0f)
        phase -= 1.0f;
    else if (phase < 0.0f)
        phase += 1.0f;
    increment += offset - state.lastOffset;
    state.lastOffset = offset;
}

// The nearest corner of a triangle or pulse with its breakpoint at width.
float nearestCorner (float phase, float width) noexcept
{
    if (phase < 0.5f * width)
        return 0.0f;
    if (phase > 0.5f * width + 0.5f)
        return 1.0f;
    return width;
}

// The band-limited ramp's correction, x = 0..0.5 from the corner.
float blampPolynomial (float x) noexcept
{
    const float x2 = x * x;
    return 3.0f / 16.0f - x + 1.5f * x2 - x2 * x2;
}

float naiveTriangle (float phase, float width) noexcept
{
    if (phase < width)
        return phase / width;
    const float fall = 1.0f - width;
    return fall > 0.0f ? 1.0f - (phase - width) / fall : 1.0f;
}
} // namespace

float breakpointWidth (float slope, float increment) noexcept
{
    const float c = std::min (std::fabs (increment), 0.25f);
    return slope < 2.0f * c ? 2.0f * c : std::min (slope, 1.0f - 2.0f * c);
}

float bandLimitedTriangle (ShaperState& state, float phase, float phaseOffset, float increment, float width) noexcept
{
    applyOffset (state, phase, increment, phaseOffset);
    width = breakpointWidth (width, increment);
    const float naive = naiveTriangle (phase, width);
    const float corner = nearestCorner (phase, width);
    const float h = phase - corner;
    float out = state.pending;
    if (h >= 0.0f && h < increment && width > 0.0f && width < 1.0f)
    {
        const float t = h / increment;
        float m = (1.0f / width + 1.0f / (1.0f - width)) * increment;
        if (corner == width)
            m = -m;
        if (increment < 0.0f)
            m = -m;
        out += m * blampPolynomial (0.5f * (1.0f - t));
        state.pending = naive + m * blampPolynomial (0.5f * t);
    }
    else
    {
        state.pending = naive;
    }
    return out;
}

float bandLimitedPulse (ShaperState& state, float phase, float increment, float width) noexcept
{
    width = breakpointWidth (width, increment);
    const float naive = phase < width ? 0.0f : 1.0f;
    const float edge = nearestCorner (phase, width);
    const float h = phase - edge;
    float out = state.pending;
    if (h >= 0.0f && h < increment)
    {
        const float t = h / increment;
        float sign = edge == width ? 1.0f : -1.0f;
        if (increment < 0.0f)
            sign = -sign;
        out += sign * 0.5f * t * t;
        state.pending = naive - sign * 0.5f * (1.0f - t) * (1.0f - t);
    }
    else
    {
        state.pending = naive;
    }
    return out;
}

float warpPhase (ShaperState& state, float phase, float phaseOffset, float increment, float width) noexcept
{
    applyOffset (state, phase, increment, phaseOffset);
    width = breakpointWidth (width, increment);
    if (phase < width)
        return 0.5f * phase / width;
    const float fall = 1.0f - width;
    // With no increment and SLOPE at 1 the fall has no width: the cycle has ended.
    return fall > 0.0f ? std::min (1.0f, 0.5f + 0.5f * (phase - width) / fall) : 1.0f;
}

} // namespace vemla::orvek
