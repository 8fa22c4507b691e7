#pragma once
// The smoother banks of the filter types: one smoother per parameter, in parameter order, and
// the smoothed value of each. Smoother 0 is always the cutoff (or centre, pivot, root), a
// frequency, and ramps exponentially; the others ramp linearly.

#include "modules/dsp/ParameterSmoother.h"

#include <cstddef>
#include <cstdint>

namespace vemla::orvek
{

template <std::size_t N> struct SmootherBank
{
    ParameterSmoother smoothers[N]{};
    float values[N]{};

    // Once per sample, before the channel loop, with the parameters' current values as targets.
    void advance (const float* parameters, std::int32_t rampSamples) noexcept
    {
        advanceSmoothers (smoothers, parameters, rampSamples, 1u);
        for (std::size_t i = 0; i < N; ++i)
            values[i] = smoothers[i].output;
    }
};

using LadderSmoothers = SmootherBank<5>;      // ladder-orvek
using FilterSmoothers = SmootherBank<6>;      // diode-ridge, spectral-delta, tone-horizon
using MorphFilterSmoothers = SmootherBank<7>; // twin-morph, formant-chamber

} // namespace vemla::orvek
