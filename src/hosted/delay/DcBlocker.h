#pragma once
// The one-pole high-pass of the delay effects (DC blockers and low cuts): y = c y' + x - x',
// with c = exp(-2 pi f / rate); an output below 1e-24 becomes 0 so a decaying tail never turns
// subnormal.

#include "modules/dsp/Subnormals.h"

namespace vemla::orvek
{

struct DcBlocker
{
    double input = 0.0;  // x'
    double output = 0.0; // y'

    double step (double x, double coefficient) noexcept
    {
        const double y = flushTinyState (coefficient * output + x - input);
        input = x;
        output = y;
        return y;
    }
};

} // namespace vemla::orvek
