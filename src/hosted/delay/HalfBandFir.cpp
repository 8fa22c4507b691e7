#include "hosted/delay/HalfBandFir.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vemla::orvek
{
namespace
{
// The modified Bessel function of order 0 by its power series: t_m = t_(m-1) x^2 / (4 m^2),
// summed until a term falls below 1e-18 (that term included), at most to m = 31.
double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int m = 1; m <= 31; ++m)
    {
        term *= x * x / (4.0 * m * m);
        sum += term;
        if (term < 1e-18)
            break;
    }
    return sum;
}
} // namespace

HalfBandFir designHalfBandFir() noexcept
{
    constexpr double beta = 7.5;
    constexpr int centre = halfBandTaps / 2;
    HalfBandFir h{};
    double sum = 0.0;
    for (int i = 0; i < halfBandTaps; ++i)
    {
        const int k = i - centre;
        double ideal = 0.0;
        if (k == 0)
            ideal = 0.5;
        else if (k % 2 != 0)
            ideal = std::sin (k * std::numbers::pi / 2.0) / (k * std::numbers::pi);
        const double r = (double) k / centre;
        const double window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (beta);
        h[(size_t) i] = window * ideal;
        sum += h[(size_t) i];
    }
    for (auto& tap : h)
        tap /= sum;
    return h;
}

} // namespace vemla::orvek
