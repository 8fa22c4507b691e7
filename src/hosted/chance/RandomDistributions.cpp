/*
 * Supplies random values of adjustable bias and spread by looking up inverse beta distributions.
 * The building half inverts each distribution numerically by bisection, which is slow, and fills
 * three segments per table. The reading half only interpolates in ready-made data: first within a
 * segment, then between neighbouring spread and bias levels. Both halves must agree on the segment
 * layout and on the level order.
 */
#include "hosted/chance/RandomDistributions.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// The regularised incomplete beta function by its continued fraction.
double betaContinuedFraction (double a, double b, double x)
{
    // Stands in for a denominator that comes out as almost zero, so that the recurrence never
    // divides by 0.
    constexpr double tiny = 1.0e-300;
    double c = 1.0, d = 1.0 - (a + b) * x / (a + 1.0);
    d = 1.0 / (std::abs (d) < tiny ? tiny : d);
    double h = d;
    // Each pass applies an even and an odd term of the fraction and stops once a factor differs
    // from 1 by less than 1e-12.
    for (int m = 1; m <= 400; ++m)
    {
        const double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((a + m2 - 1.0) * (a + m2));
        d = 1.0 + aa * d;
        d = 1.0 / (std::abs (d) < tiny ? tiny : d);
        c = 1.0 + aa / c;
        c = std::abs (c) < tiny ? tiny : c;
        h *= d * c;
        aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1.0));
        d = 1.0 + aa * d;
        d = 1.0 / (std::abs (d) < tiny ? tiny : d);
        c = 1.0 + aa / c;
        c = std::abs (c) < tiny ? tiny : c;
        const double delta = d * c;
        h *= delta;
        if (std::abs (delta - 1.0) < 1.0e-12)
            break;
    }
    return h;
}

// A beta distribution with the log of its normalising constant, which is the same for every x:
// computing the tables evaluates the distribution about 800,000 times.
struct BetaDistribution
{
    double a, b, logNorm;
    BetaDistribution (double alpha, double beta)
        : a (alpha), b (beta), logNorm (std::lgamma (alpha + beta) - std::lgamma (alpha) - std::lgamma (beta))
    {
    }
};

double betaCdf (const BetaDistribution& d, double x)
{
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    const double a = d.a, b = d.b;
    const double front = std::exp (d.logNorm + a * std::log (x) + b * std::log1p (-x));
    // The fraction converges quickly only below this point. Above it, the identity I(x; a, b) = 1
    // - I(1 - x; b, a) moves the work to the quick side; front is the same for both.
    if (x < (a + 1.0) / (a + b + 2.0))
        return front * betaContinuedFraction (a, b, x) / a;
    return 1.0 - front * betaContinuedFraction (b, a, 1.0 - x) / b;
}

// The distribution rises with x, so bisection is enough. 48 halvings narrow the interval to 2^-48,
// far finer than the float it is stored in.
double inverseBetaCdf (const BetaDistribution& d, double p)
{
    double low = 0.0, high = 1.0;
    for (int i = 0; i < 48; ++i)
    {
        const double mid = 0.5 * (low + high);
        (betaCdf (d, mid) < p ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

} // namespace

RandomDistributionTables computeRandomDistributionTables()
{
    // Concentration a by spread level; at bias 1/2 the tables are Beta(a, a). Lower bias levels keep
    // alpha + beta = 2a and move the mean from 1/2 down to 0.275 at bias 0.
    const double root2 = std::sqrt (2.0);
    const double concentration[9] = { 256.0, 16.0, 4.0, 2.0 * root2, 2.0, root2, 1.0, 1.0 / root2, 0.25 };
    RandomDistributionTables tables{};
    for (int m = 0; m < 5; ++m)
    {
        const double mean = 0.275 + (0.5 - 0.275) * m / 4.0;
        for (int h = 0; h < 9; ++h)
        {
            // The pair always sums to twice the concentration, so only the mean moves.
            // Concentration 1 gives 1 and 1 at mean 0.5, but 0.55 and 1.45 at mean 0.275.
            const double alpha = 2.0 * concentration[h] * mean, beta = 2.0 * concentration[h] * (1.0 - mean);
            const BetaDistribution distribution (alpha, beta);
            auto& table = tables[(size_t) m][(size_t) h];
            for (int e = 0; e < distributionSegment; ++e)
            {
                const double q = e / 128.0;
                table[(size_t) e] = (float) inverseBetaCdf (distribution, q);
                // The tails spend 128 steps on 5% of the probability, 20 times finer than the
                // centre, because the curve can bend sharply there.
                table[(size_t) (distributionSegment + e)] = (float) inverseBetaCdf (distribution, 0.05 * q);
                table[(size_t) (2 * distributionSegment + e)] = (float) inverseBetaCdf (distribution, 0.95 + 0.05 * q);
            }
            // Bisection only approaches the ends, so probabilities 0 and 1 are pinned to exact
            // values in the centre and in the tail that contains them.
            table[0] = table[distributionSegment] = 0.0f;
            table[128] = table[distributionEntries - 1] = 1.0f;
        }
    }
    return tables;
}

namespace
{
// Linear interpolation at a position within one segment, a position at its end included.
float readAt (const DistributionTable& table, int base, float position) noexcept
{
    const float x = std::clamp (position, 0.0f, 128.0f);
    // The cap lets position 128 read entries 127 and 128 with a fraction of 1, so a lookup never
    // runs into the next segment.
    const int i = std::min ((int) x, 127);
    const float a = table[(size_t) (base + i)], b = table[(size_t) (base + i + 1)];
    return a + (b - a) * (x - (float) i);
}

} // namespace

// Constant data: nothing runs when the plug-in loads, and no guard on the audio thread.
extern const RandomDistributionTables randomDistributionData;

const RandomDistributionTables& randomDistributionTables()
{
    return randomDistributionData;
}

float readDistributionCentre (const DistributionTable& table, float p) noexcept
{
    return readAt (table, 0, 128.0f * std::clamp (p, 0.0f, 1.0f));
}

float sampleRandomDistribution (float a, float b, float spread) noexcept
{
    // Only biases up to 0.5 are stored. A higher one reads its mirror image and flips the result
    // at the end: bias 0.7 reads at 0.3 with probability 1 - a.
    const float p = b <= 0.5f ? a : 1.0f - a;
    const float biasPosition = std::clamp (b <= 0.5f ? 8.0f * b : 8.0f * (1.0f - b), 0.0f, 4.0f);
    const float spreadPosition = std::clamp (8.0f * spread, 0.0f, 8.0f);

    int base = 0;
    float within = p;
    // Example: p = 0.03 becomes 0.6 of the lower tail, position 76.8, where the centre would have
    // offered only position 3.84.
    if (p <= 0.05f)
    {
        base = distributionSegment;
        within = 20.0f * p;
    }
    else if (p >= 0.95f)
    {
        base = 2 * distributionSegment;
        within = 20.0f * (p - 0.95f);
    }
    const float position = 128.0f * within;

    const auto& tables = randomDistributionTables();
    // Bias 0.3 gives position 2.4, which blends levels 2 and 3 with weight 0.4. At the last level
    // both indices are equal, so nothing beyond the table is read.
    const int m0 = std::min ((int) biasPosition, 4), m1 = std::min (m0 + 1, 4);
    const int h0 = std::min ((int) spreadPosition, 8), h1 = std::min (h0 + 1, 8);
    const float fm = biasPosition - (float) m0, fh = spreadPosition - (float) h0;
    auto at = [&] (int m, int h) { return readAt (tables[(size_t) m][(size_t) h], base, position); };
    const float low = at (m0, h0) + (at (m0, h1) - at (m0, h0)) * fh;
    const float high = at (m1, h0) + (at (m1, h1) - at (m1, h0)) * fh;
    const float value = low + (high - low) * fm;
    return b > 0.5f ? 1.0f - value : value;
}

} // namespace vemla::orvek
