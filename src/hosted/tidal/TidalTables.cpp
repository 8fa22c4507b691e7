/*
 * Builds the curve and fold tables in double precision and answers lookups into them by linear
 * interpolation. One namespace-scope object fills its arrays in its constructor, partly from
 * closed formulas and partly from knot lists joined by a cubic. Afterwards the free functions only
 * read it. The interpolating lookups limit their position to 0..1 and scale it to 1,024 steps,
 * then blend two neighbouring entries; one of them also blends two neighbouring rows. The extra
 * entry at the end of each array exists so that the right-hand neighbour is always in bounds.
 */
#include "hosted/tidal/TidalTables.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <vector>

namespace vemla::orvek
{
namespace
{
constexpr int foldLength = 1026; // 1,025 entries and one guard entry

// The fill code needs at least two knots, with whole-number x values in strictly increasing order.
struct Knot
{
    double x, y;
};

// A shape-preserving cubic through the knots, evaluated at every whole x from the first knot's
// to the last's: it never overshoots, so each listed peak and dip stays where it is listed.
template <typename Store> void fillThroughKnots (std::span<const Knot> knots, Store&& store)
{
    const std::size_t n = knots.size();
    std::vector<double> slopes (n), tangents (n); // filled while the library loads
    for (std::size_t i = 0; i + 1 < n; ++i)
        slopes[i] = (knots[i + 1].y - knots[i].y) / (knots[i + 1].x - knots[i].x);
    tangents[0] = slopes[0];
    tangents[n - 1] = slopes[n - 2];
    // An inner tangent is zero where the slopes on its two sides differ in sign or one is flat,
    // which also avoids dividing by zero. Otherwise it is a weighted harmonic mean, which stays
    // near the gentler slope: in the first knot list below, slopes of 2214 and about 252 around x
    // = 1 give about 602.
    for (std::size_t i = 1; i + 1 < n; ++i)
    {
        const double h0 = knots[i].x - knots[i - 1].x, h1 = knots[i + 1].x - knots[i].x;
        const double d0 = slopes[i - 1], d1 = slopes[i];
        tangents[i] = d0 * d1 <= 0.0 ? 0.0 : 3.0 * (h0 + h1) / ((2.0 * h1 + h0) / d0 + (h1 + 2.0 * h0) / d1);
    }
    for (std::size_t i = 0; i + 1 < n; ++i)
    {
        const double h = knots[i + 1].x - knots[i].x;
        // A segment leaves its right-hand knot to the next segment, so each x is stored once; only
        // the last segment includes its own end.
        for (int x = (int) knots[i].x; x < (int) knots[i + 1].x || (i + 2 == n && x == (int) knots[i + 1].x); ++x)
        {
            const double t = (x - knots[i].x) / h, t2 = t * t, t3 = t2 * t;
            const double y = (2 * t3 - 3 * t2 + 1) * knots[i].y + (t3 - 2 * t2 + t) * h * tangents[i] +
                             (-2 * t3 + 3 * t2) * knots[i + 1].y + (t3 - t2) * h * tangents[i + 1];
            store (x, y);
        }
    }
}

constexpr double fullScale = 32767.0;
// Has to stay above the tables object: both are initialised in order of definition, and the table
// constructor uses this value.
const double expMinus5 = std::exp (-5.0);

// Slow start, steep end, and its inverse with a steep start and slow end.
double slowStart (double t)
{
    // Scaling t by 1 - exp(-5) keeps the logarithm's argument at exp(-5) or above, so t = 1 gives
    // 1 instead of infinity. Halfway, t = 0.5 gives about 0.137.
    return -std::log (1.0 - t * (1.0 - expMinus5)) / 5.0;
}
double steepStart (double t)
{
    return (1.0 - std::exp (-5.0 * t)) / (1.0 - expMinus5);
}
double arcRise (double t)
{
    // The inverse of cosineRise: 0.25 maps to 1/3 here, and 1/3 maps back to 0.25 there. The clamp
    // keeps rounding errors out of asin's invalid range, which would give NaN.
    return 0.5 + std::asin (std::clamp (2.0 * t - 1.0, -1.0, 1.0)) / std::numbers::pi;
}
double cosineRise (double t)
{
    return (1.0 - std::cos (std::numbers::pi * t)) / 2.0;
}

std::int16_t rounded (double v)
{
    // Clamping before the cast keeps the value within 16 bits and the rows free of negative
    // entries.
    return (std::int16_t) std::lround (std::clamp (v, 0.0, fullScale));
}

struct Tables
{
    std::array<std::array<std::int16_t, tidalShapeRowLength>, tidalShapeRowCount> shape{};
    std::array<float, foldLength> fold{}, unipolarFold{};

    Tables()
    {
        fillTriangleRows();
        fillCycleRows();
        fillFolds();
    }

    void fillTriangleRows()
    {
        auto& inverseS = shape[0];
        const Knot lowerHalf[] = {
            { 0, 0 }, { 1, 2214 }, { 32, 10019 }, { 128, 13892 }, { 256, 15230 }, { 512, 16384 }
        };
        fillThroughKnots (lowerHalf, [&] (int i, double y) { inverseS[(size_t) i] = rounded (y); });
        // The upper half is the lower half turned about the centre, so entry 1023 becomes 32767 -
        // 2214 = 30553. Entry 512 is its own partner and is left as the knots set it.
        for (int i = 1; i < 512; ++i)
            inverseS[(size_t) (1024 - i)] = (std::int16_t) (32767 - inverseS[(size_t) i]);

        for (int i = 0; i < 1024; ++i)
        {
            const double x = i / 1024.0;
            shape[1][(size_t) i] = rounded (fullScale * arcRise (x));
            shape[2][(size_t) i] = rounded (fullScale * x);
            shape[3][(size_t) i] = rounded (fullScale * cosineRise (x));
        }

        const Knot lobe[] = { { 0, 0 },       { 128, 2454 },  { 384, 17404 }, { 640, 28846 },
                              { 681, 29126 }, { 832, 22039 }, { 960, 2752 },  { 1023, 1 } };
        fillThroughKnots (lobe, [&] (int i, double y) { shape[4][(size_t) i] = rounded (y); });

        // The last entry repeats its neighbour, so the final step is flat. Left at its initial
        // zero, it would pull values just below x = 1 down towards 0.
        for (int row = 0; row < tidalFirstCycleRow; ++row)
            shape[(size_t) row][1024] = shape[(size_t) row][1023];
    }

    // Rows 5 to 11 rise over entries 0..512 and fall over 513..1,024.
    void fillCycleRows()
    {
        for (int i = 0; i <= 512; ++i)
        {
            const double t = i / 512.0;
            shape[5][(size_t) i] = shape[6][(size_t) i] = rounded (fullScale * slowStart (t));
            shape[7][(size_t) i] = rounded (fullScale * arcRise (t));
            shape[8][(size_t) i] = rounded (fullScale * t);
            shape[9][(size_t) i] = rounded (fullScale * cosineRise (t));
            shape[10][(size_t) i] = shape[11][(size_t) i] = rounded (fullScale * steepStart (t));
        }
        for (int i = 513; i <= 1024; ++i)
        {
            // Both run from i = 513, where fall is 1 and late is 0, to i = 1024, where fall is
            // 1/512 and late is 511/512. Rows computed from them therefore hold full scale at both
            // 512 and 513, while the mirrored rows 6 and 10 already step down at 513 by copying
            // entry 511.
            const double fall = (1025 - i) / 512.0, late = (i - 513) / 512.0;
            shape[5][(size_t) i] = rounded (fullScale * (1.0 - slowStart (late)));
            shape[6][(size_t) i] = shape[6][(size_t) (1024 - i)];
            shape[7][(size_t) i] = rounded (fullScale * arcRise (fall));
            shape[8][(size_t) i] = rounded (fullScale * fall);
            shape[9][(size_t) i] = rounded (fullScale * cosineRise (fall));
            shape[10][(size_t) i] = shape[10][(size_t) (1024 - i)];
            shape[11][(size_t) i] = rounded (fullScale * (1.0 - steepStart (late)));
        }
        // These replace the values the loop has just computed, about 1658 and 2, so they must
        // follow it. Lookups by position use entry 1024 only as the neighbour of entry 1023.
        shape[5][1024] = 1708;
        shape[11][1024] = 0;
    }

    void fillFolds()
    {
        const double bipolarRipple[] = { 0,     0.562, 0.780, 0.542, 0.034, -0.403, -0.503, -0.238, 0.203,
                                         0.563, 0.693, 0.612, 0.456, 0.367, 0.404,  0.533,  0.680,  0.783,
                                         0.826, 0.831, 0.827, 0.835, 0.857, 0.886,  0.912,  0.931,  0.945,
                                         0.954, 0.963, 0.973, 0.982, 0.991, 0.99902 };
        std::array<Knot, 33> knots{};
        // The 33 knots are 16 entries apart and cover 512 to 1024, the positive half only.
        for (std::size_t k = 0; k < knots.size(); ++k)
            knots[k] = { 512.0 + 16.0 * (double) k, bipolarRipple[k] };
        fillThroughKnots (knots, [&] (int i, double y) { fold[(size_t) i] = (float) y; });
        // Odd symmetry fills the lower half: entry 256 is minus entry 768, or -0.680, and the
        // centre entry 512 stays 0.
        for (int i = 1; i <= 512; ++i)
            fold[(size_t) (512 - i)] = -fold[(size_t) (512 + i)];
        fold[1025] = 0.99951f;

        const double unipolarRipple[] = { 0,     0.378, 0.188, 0.015, 0.374, 0.698, 0.546, 0.427, 0.690, 0.901, 0.797,
                                          0.725, 0.867, 0.966, 0.906, 0.868, 0.925, 0.961, 0.934, 0.920, 0.940, 0.953,
                                          0.947, 0.947, 0.956, 0.963, 0.966, 0.971, 0.978, 0.984, 0.989, 0.994, 1.0 };
        // The same knot array is reused with a spacing of 32, so this curve covers the whole range
        // 0 to 1024 without mirroring.
        for (std::size_t k = 0; k < knots.size(); ++k)
            knots[k] = { 32.0 * (double) k, unipolarRipple[k] };
        fillThroughKnots (knots, [&] (int i, double y) { unipolarFold[(size_t) i] = (float) y; });
        unipolarFold[1025] = 1.0f;
    }
};

// Filled while the library loads and read-only afterwards, so no audio-thread call writes them.
const Tables tables;

float unitPosition (float x) noexcept
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; // NaN reads as 0
}

// Entry j and the next at fraction f of a row whose last entry is read only as a neighbour.
float rowValue (const std::array<std::int16_t, tidalShapeRowLength>& row, int j, float f) noexcept
{
    const float a = row[(size_t) j], b = row[(size_t) j + 1];
    // Dividing by 32768 while entries stop at 32767 keeps the result just below 1.
    return (a + (b - a) * f) * (1.0f / 32768.0f);
}

float foldValue (const std::array<float, foldLength>& table, float position) noexcept
{
    const float p = unitPosition (position) * 1024.0f;
    // At position 1 this gives i = 1024 and f = 0: the guard entry is read but has no weight.
    const int i = std::min ((int) p, 1024);
    const float f = p - (float) i;
    return table[(size_t) i] + (table[(size_t) i + 1] - table[(size_t) i]) * f;
}
} // namespace

float tidalShapeRow (int row, float x) noexcept
{
    const float p = unitPosition (x) * 1024.0f;
    const int i = (int) p;
    // The mask wraps x = 1 to entry 0 with a fraction of 0, so the result there is exactly the
    // row's first entry.
    return rowValue (tables.shape[(size_t) std::clamp (row, 0, tidalShapeRowCount - 1)], i & 1023, p - (float) i);
}

float tidalShapeAt (float rowPosition, float x) noexcept
{
    const float r = rowPosition > 0.0f ? std::min (rowPosition, (float) (tidalShapeRowCount - 1)) : 0.0f;
    // Stopping at the second-to-last row keeps lower + 1 valid. A row position of 11 gives lower =
    // 10 and between = 1, which yields row 11 alone.
    const int lower = std::min ((int) r, tidalShapeRowCount - 2);
    const float between = r - (float) lower;
    const float p = unitPosition (x) * 1024.0f;
    const int i = (int) p;
    const int j = i & 1023; // x = 1 reads entry 0
    const float f = p - (float) i;
    const float a = rowValue (tables.shape[(size_t) lower], j, f);
    const float b = rowValue (tables.shape[(size_t) lower + 1], j, f);
    return a + (b - a) * between;
}

std::int16_t tidalShapeEntry (int row, int index) noexcept
{
    // Out-of-range rows and indices read the nearest valid entry, and index 1024 returns the
    // stored end entry without wrapping.
    return tables.shape[(size_t) std::clamp (row, 0, tidalShapeRowCount - 1)]
                       [(size_t) std::clamp (index, 0, tidalShapeRowLength - 1)];
}

float tidalFold (float position) noexcept
{
    // The centre position 0.5 lands on entry 512 and gives 0; 0.75 lands on entry 768 and gives
    // 0.680.
    return foldValue (tables.fold, position);
}
float tidalUnipolarFold (float position) noexcept
{
    return foldValue (tables.unipolarFold, position);
}
float tidalFoldEntry (int index) noexcept
{
    return tables.fold[(size_t) std::clamp (index, 0, foldLength - 1)];
}
float tidalUnipolarFoldEntry (int index) noexcept
{
    return tables.unipolarFold[(size_t) std::clamp (index, 0, foldLength - 1)];
}

} // namespace vemla::orvek
