#include "hosted/vectorfold/CrossModulatorTables.h"

#include <cmath>
#include <cstddef>

namespace vemla::orvek
{
namespace
{
CrossfadeGainTables makeCrossfadeGainTables()
{
    CrossfadeGainTables t;
    const double halfPi = 1.5707963267948966, invSqrt2 = 0.7071067811865476;
    for (int i = 0; i <= 256; ++i)
    {
        double x = 1.04 * i / 257.0 - 0.02;
        x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
        t.rising[(std::size_t) i] = (float) (std::sin (halfPi * x) * invSqrt2);
        t.falling[(std::size_t) i] = (float) (std::cos (halfPi * x) * invSqrt2);
    }
    return t;
}

// The folding curve as a monotone piecewise cubic through fixed points: zero slope at each
// turning point (so every piece between two of them is monotone and the extremes are exactly the
// listed values), slopes elsewhere from the weighted harmonic mean of the neighbouring secants,
// which keeps the rising and falling shoulders monotone.
struct FoldKnot
{
    int offset; // from the centre
    double value;
    bool turning;
};

constexpr FoldKnot foldKnots[] = {
    { -2048, -0.8678009, false }, { -1024, -0.8400, false }, { -640, -0.7956, false },   { -384, -0.6340, false },
    { -257, 0.5046, true },       { -157, -0.6280, true },   { -99, 0.5606, true },      { -53, -0.6150, true },
    { -16, 0.5948, true },        { 0, 0.0047668, false },   { 16, -0.5949, true },      { 55, 0.6142, true },
    { 108, -0.5600, true },       { 176, 0.6284, true },     { 312, -0.5060, true },     { 384, 0.6531, false },
    { 640, 0.7785, false },       { 1024, 0.8312, false },   { 2048, 0.8676666, false },
};

std::array<float, foldTableLast + 1> makeFoldTable()
{
    constexpr int count = (int) std::size (foldKnots);
    double x[count], y[count], slope[count], secant[count - 1];
    for (int k = 0; k < count; ++k)
    {
        x[k] = foldKnots[k].offset + foldTableCentre;
        y[k] = foldKnots[k].value;
    }
    for (int k = 0; k + 1 < count; ++k)
        secant[k] = (y[k + 1] - y[k]) / (x[k + 1] - x[k]);

    // The shoulders level off towards the ends of the table.
    slope[0] = 0.5 * secant[0];
    slope[count - 1] = 0.5 * secant[count - 2];
    for (int k = 1; k + 1 < count; ++k)
    {
        const double s0 = secant[k - 1], s1 = secant[k];
        if (foldKnots[k].turning || s0 * s1 <= 0.0)
        {
            slope[k] = 0.0;
            continue;
        }
        const double h0 = x[k] - x[k - 1], h1 = x[k + 1] - x[k];
        slope[k] = 3.0 * (h0 + h1) / ((2.0 * h1 + h0) / s0 + (h1 + 2.0 * h0) / s1);
    }

    std::array<float, foldTableLast + 1> table{};
    int k = 0;
    for (int i = 0; i <= foldTableLast; ++i)
    {
        while (k + 2 < count && i > x[k + 1])
            ++k;
        const double h = x[k + 1] - x[k], t = (i - x[k]) / h, t2 = t * t, t3 = t2 * t;
        const double value = (2 * t3 - 3 * t2 + 1) * y[k] + (t3 - 2 * t2 + t) * h * slope[k] +
                             (-2 * t3 + 3 * t2) * y[k + 1] + (t3 - t2) * h * slope[k + 1];
        table[(std::size_t) i] = (float) value;
    }
    return table;
}
} // namespace

const CrossfadeGainTables crossfadeGainTables = makeCrossfadeGainTables();

const std::array<float, foldTableLast + 1> foldTable = makeFoldTable();

const std::array<float, oversamplingTaps> oversamplingFir = mirroredFir (std::array<float, 24>{
    7.262131e-5f,   -0.00038283825f, -0.0007839684f, -0.0014624341f, -0.002389832f,  -0.0035213223f,
    -0.0047551813f, -0.005921447f,   -0.006783105f,  -0.0070483023f, -0.0063941996f, -0.0045013013f,
    -0.0010948357f, 0.0040118163f,   0.010877421f,   0.019402761f,   0.02931555f,    0.04017472f,
    0.05139574f,    0.062294953f,    0.072148725f,   0.08026214f,    0.08603927f,    0.08904305f });

} // namespace vemla::orvek
