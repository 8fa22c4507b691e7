#pragma once
// One step of the state-variable filter on integrators kept apart (arrays of a type's state or
// a ChannelState's fields); both are clamped to +-20 V so a non-finite value never stays, and
// flushed out of the subnormal range as they decay.

#include "modules/dsp/Subnormals.h"
#include "modules/dsp/SvfCoefficients.h"

namespace vemla::orvek
{

inline constexpr float svfIntegratorLimit = 20.0f;

inline SvfOutputs stepClampedSvf (const SvfCoefficients& c, float x, float& ic1, float& ic2) noexcept
{
    SvfState svf{ ic1, ic2 };
    const auto out = svf.step (c, x);
    svf.clampStates (svfIntegratorLimit);
    ic1 = flushSubnormal (svf.ic1);
    ic2 = flushSubnormal (svf.ic2);
    return out;
}

} // namespace vemla::orvek
