#pragma once
// Small shared approximations and index arithmetic of the hosted processors.

#include <cmath>
#include <concepts>

namespace vemla::orvek
{

// x (27 + x^2) / (27 + 9 x^2): a cubic-like saturator, 1 at x = 3, tending to x / 9 far out.
inline float softClip (float x) noexcept
{
    const float x2 = x * x;
    return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

// softClip within -3..3, and -1 / +1 beyond, where softClip reaches them.
inline float clampedSoftClip (float x) noexcept
{
    return x < -3.0f ? -1.0f : (x > 3.0f ? 1.0f : softClip (x));
}

// About tan (pi x) for filter coefficients (x a fraction of the sample rate, below 0.5).
inline float tanPiApprox (float x) noexcept
{
    const float x2 = x * x;
    return x * (3.14159265358979f + x2 * (10.108047f + 55.787388f * x2));
}

// The mathematical modulo, 0..modulus-1 for any sign of value: every ring index of the hosted
// processors goes through this, as % of a negative operand is negative. modulus must be > 0.
template <std::integral Int> constexpr Int nonNegativeModulo (Int value, Int modulus) noexcept
{
    const Int r = value % modulus;
    return r < 0 ? (Int) (r + modulus) : r;
}

// The same for positions, in [0, modulus).
template <std::floating_point Real> Real nonNegativeModulo (Real value, Real modulus) noexcept
{
    if (value >= Real (0) && value < modulus) // already there, as fmod would leave it
        return value;
    Real r = std::fmod (value, modulus);
    if (r < 0)
        r += modulus;
    return r < modulus ? r : Real (0); // a tiny negative remainder can round up to modulus
}

} // namespace vemla::orvek
