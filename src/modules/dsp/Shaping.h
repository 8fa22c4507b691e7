#pragma once
// Small waveshaping functions shared by many module types, inline because they run per voice and
// sample.

#include "modules/dsp/KeptResult.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vemla::orvek
{

// x clamped to 0..1 and bent: positive amounts start slowly (x^(2a + 1)), negative ones quickly.
inline float shapeResponse (float x, float amount) noexcept
{
    x = std::clamp (x, 0.0f, 1.0f);
    if (amount > 0.001f)
        return std::pow (x, 2.0f * amount + 1.0f);
    if (amount < -0.001f)
        return 1.0f - std::pow (1.0f - x, 1.0f - 2.0f * amount);
    return x;
}

// A tanh drive whose strength and mix both follow amount 0..1; amount 0 passes x unchanged.
// Made once for an amount, it drives any number of values with one tanh each.
class SoftDrive
{
public:
    explicit SoftDrive (float amount) noexcept : d (std::clamp (amount, 0.0f, 1.0f))
    {
        if (d <= 0.000001f)
            return;
        s = 4.0f * d + 1.0f;
        t = std::tanh (s);
    }

    // The same, with tanh (strength) kept across calls while the amount holds.
    SoftDrive (float amount, float& keptStrength, float& keptTanh, std::uint8_t& kept) noexcept
        : d (std::clamp (amount, 0.0f, 1.0f))
    {
        if (d <= 0.000001f)
            return;
        s = 4.0f * d + 1.0f;
        t = callKept (s, keptStrength, keptTanh, kept, [] (float x) { return std::tanh (x); });
    }

    float operator() (float x) const noexcept
    {
        if (d <= 0.000001f)
            return x;
        const float shaped = t > 0.0f ? std::tanh (s * x) / t : x;
        return x + (shaped - x) * d;
    }

private:
    float d;
    float s = 1.0f;
    float t = 0.0f;
};

inline float softDrive (float x, float amount) noexcept
{
    return SoftDrive (amount) (x);
}

// The polynomial band-limiting residual at a discontinuity of a phase t in 0..1 with increment dt.
// A band-limited saw is 2t - 1 - polyBlep (t, dt).
inline float polyBlep (float t, float dt) noexcept
{
    dt = std::clamp (dt, 0.000001f, 0.5f);
    if (t < dt)
    {
        const float u = t / dt;
        return 2.0f * u - u * u - 1.0f;
    }
    if (t > 1.0f - dt)
    {
        const float u = (t - 1.0f) / dt;
        return u * u + 2.0f * u + 1.0f;
    }
    return 0.0f;
}

// fmod (x, 1): exact, and without the library call for the phases 0..2 oscillators wrap.
inline float wrapUnit (float x) noexcept
{
    if (x >= 0.0f && x < 1.0f)
        return x;
    if (x >= 1.0f && x < 2.0f)
        return x - 1.0f; // exact for x in 1..2
    return std::fmod (x, 1.0f);
}

} // namespace vemla::orvek
