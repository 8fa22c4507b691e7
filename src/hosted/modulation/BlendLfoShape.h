#pragma once
// The modulation effects' LFO, a blend from sine (shape 0) to triangle (shape 1) that peaks with
// the sine at a quarter cycle. The effects sweep their delays with it and the panels draw it.

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vemla::orvek
{

inline float blendLfoShape (double phase, double shape) noexcept
{
    // Within (0, 1) the phase is its own fraction (floor would give +0); +0 and -0 take the
    // long way, where -0 becomes +0.
    const double p = phase > 0.0 && phase < 1.0 ? phase : phase - std::floor (phase);
    const double sine = std::sin (2.0 * std::numbers::pi * p);
    if (! (shape > 0.0))
        return (float) sine; // velvet-choir's plain sine skips the triangle
    // remainder (x, 1) is x within -0.5..0.5 (ties go to the even 0) and x - 1 (exact) up to
    // 1.5; p - 0.25 is always there but for a NaN.
    const double x = p - 0.25;
    const double fraction = x >= -0.5 && x <= 0.5 ? x : (x > 0.5 && x < 1.5 ? x - 1.0 : std::remainder (x, 1.0));
    const double triangle = 1.0 - 4.0 * std::fabs (fraction);
    return (float) (sine + (triangle - sine) * std::clamp (shape, 0.0, 1.0));
}

} // namespace vemla::orvek
