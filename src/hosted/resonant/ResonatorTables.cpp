/*
 * Computes the resonator's lookup tables once and serves interpolated reads from them, which
 * spares the audio code costly powers and arctangents. Some entries come from formulas, others
 * from knots joined by a monotone curve or plateaus joined by lines. Once loaded, the tables are
 * constant and can be read without locking. A static initialiser in another source file must not
 * read them, as it may run first.
 */
#include "hosted/resonant/ResonatorTables.h"

#include "modules/dsp/Subnormals.h"

#include <cmath>
#include <vector>

namespace vemla::orvek
{
namespace
{
// x is a table entry, held as a whole number and strictly increasing, since the slopes are divided
// by segment widths.
struct Knot
{
    double x, y;
};

// A monotone cubic (Fritsch-Carlson) through rising knots, written at every integer entry from
// the first knot to the last: no overshoot, flat where two knots share a value, exact at knots.
template <std::size_t N> void fillMonotoneCurve (std::array<float, N>& table, const std::vector<Knot>& knots)
{
    // Needs at least two knots, and the last x must be below N, because writes to the table are
    // unchecked.
    const auto n = knots.size();
    std::vector<double> secant (n - 1), slope (n);
    for (std::size_t k = 0; k + 1 < n; ++k)
        secant[k] = (knots[k + 1].y - knots[k].y) / (knots[k + 1].x - knots[k].x);
    slope[0] = secant[0];
    slope[n - 1] = secant[n - 2];
    for (std::size_t k = 1; k + 1 < n; ++k)
        slope[k] = (secant[k - 1] == 0.0 || secant[k] == 0.0) ? 0.0 : 0.5 * (secant[k - 1] + secant[k]);
    for (std::size_t k = 0; k + 1 < n; ++k)
    {
        // A flat segment needs flat ends or the curve would bulge past its knots; skipping it also
        // avoids dividing by zero below.
        if (secant[k] == 0.0)
        {
            slope[k] = slope[k + 1] = 0.0;
            continue;
        }
        const double a = slope[k] / secant[k], b = slope[k + 1] / secant[k];
        // Ends too steep for their segment would make the curve overshoot. From 232 to 240 the
        // secant is 0.0060, a is 0 and b about 5.8, so the slope at 240 drops from 0.0347 to
        // 0.0180. Later segments can only shrink a slope further, so earlier ones keep their
        // limit.
        if (a * a + b * b > 9.0)
        {
            const double tau = 3.0 / std::sqrt (a * a + b * b);
            slope[k] = tau * a * secant[k];
            slope[k + 1] = tau * b * secant[k];
        }
    }
    for (std::size_t k = 0; k + 1 < n; ++k)
    {
        const double x0 = knots[k].x, x1 = knots[k + 1].x, span = x1 - x0;
        for (auto i = (std::size_t) x0; i <= (std::size_t) x1; ++i)
        {
            const double t = ((double) i - x0) / span, t2 = t * t, t3 = t2 * t;
            const double y = (2 * t3 - 3 * t2 + 1) * knots[k].y + (t3 - 2 * t2 + t) * span * slope[k] +
                             (-2 * t3 + 3 * t2) * knots[k + 1].y + (t3 - t2) * span * slope[k + 1];
            table[i] = (float) y;
        }
    }
}

ResonatorTables makeTables()
{
    ResonatorTables t;
    // Entry 256 gives interpolation a right-hand neighbour at the far end. Quality runs from 1 to
    // 10,000; the delay correction starts at 0.25 and is 0.148 an octave up, at entry 12.
    for (int i = 0; i < 257; ++i)
    {
        t.modeQuality[(std::size_t) i] = (float) std::pow (10.0, i / 64.0);
        t.loopDelayCorrection[(std::size_t) i] = (float) (std::atan (std::exp2 (-i / 12.0)) / 3.14159265358979323846);
    }
    for (int i = 0; i < 4097; ++i)
        t.sine[(std::size_t) i] = (float) std::sin (2.0 * 3.14159265358979323846 * i / 4096.0);

    // Negative stiffness (compressed partials) rises linearly to 0 at entry 64, stays 0 to 72,
    // then climbs through the measured rows to 1 at 231 and in an S-curve to 2 at 255.
    for (int i = 0; i <= 64; ++i)
        t.stiffness[(std::size_t) i] = (float) (-0.0625 + 0.0625 * i / 64.0);
    fillMonotoneCurve (t.stiffness, { { 64, 0.0 },        { 72, 0.0 },      { 80, 0.0010096 },  { 88, 0.004 },
                                      { 96, 0.0078084 },  { 104, 0.01265 }, { 112, 0.0188057 }, { 120, 0.02664 },
                                      { 128, 0.0365943 }, { 136, 0.04926 }, { 144, 0.0653681 }, { 152, 0.08585 },
                                      { 160, 0.1119107 }, { 168, 0.14505 }, { 176, 0.1871950 }, { 184, 0.2408 },
                                      { 192, 0.3089701 }, { 200, 0.39567 }, { 208, 0.5059459 }, { 216, 0.64619 },
                                      { 224, 0.8245615 }, { 231, 1.0 },     { 232, 1.0 },       { 240, 1.0480053 },
                                      { 255, 2.0 },       { 256, 2.0 } });

    // Plateaus of the FM ratio (first entry, last entry, semitones), joined by straight lines.
    struct Plateau
    {
        int first, last;
        double value;
    };
    const Plateau plateaus[] = { { 0, 2, -12 },         { 3, 5, -11.84 }, { 13, 15, -6 },       { 19, 21, -4.182 },
                                 { 29, 31, 0 },         { 32, 34, 0.16 }, { 42, 44, 6 },        { 48, 50, 7.818 },
                                 { 54, 56, 9.6883 },    { 60, 62, 12 },   { 63, 65, 12.16 },    { 69, 71, 14.0391 },
                                 { 75, 77, 17.5132 },   { 78, 80, 18 },   { 82, 84, 19.0196 },  { 85, 87, 19.818 },
                                 { 89, 91, 21.5098 },   { 95, 97, 24 },   { 99, 101, 25.0196 }, { 105, 107, 26.8375 },
                                 { 109, 111, 27.8631 }, { 115, 117, 30 }, { 125, 128, 36 } };
    const Plateau* previous = nullptr;
    for (const auto& p : plateaus)
    {
        // Entry 6 lies one eighth of the way from entry 5 to entry 13: -11.84 + 5.84 / 8 = -11.11.
        // Touching plateaus such as 0 to 2 and 3 to 5 leave this loop empty.
        if (previous != nullptr)
            for (int i = previous->last + 1; i < p.first; ++i)
                t.fmRatio[(std::size_t) i] =
                    (float) (previous->value +
                             (p.value - previous->value) * (i - previous->last) / (p.first - previous->last));
        for (int i = p.first; i <= p.last; ++i)
            t.fmRatio[(std::size_t) i] = (float) p.value;
        previous = &p;
    }
    return t;
}

// Filled while the library loads, so no audio-thread call ever builds them.
const ResonatorTables tables = makeTables();
} // namespace

const ResonatorTables& resonatorTables() noexcept
{
    return tables;
}

// Damping 0.5 reads entry 128, a quality of 100.
float modeQualityAt (float damping) noexcept
{
    return readTable (tables.modeQuality, damping * 256.0f);
}

float stiffnessAt (float structure) noexcept
{
    return readTable (tables.stiffness, structure * 256.0f);
}

float fmRatioSemitones (float structure) noexcept
{
    return readTable (tables.fmRatio, structure * 128.0f);
}

// Takes semitones directly, one entry each, unlike the readers above, which scale a 0 to 1
// control.
float loopDelayCorrectionAt (float index) noexcept
{
    return readTable (tables.loopDelayCorrection, index);
}

float sineOfPhase (std::uint32_t phase) noexcept
{
    // Twelve bits reach 4095 at most, so i + 1 stays inside the 4,097 entries without a check.
    const auto i = (std::size_t) (phase >> 20);
    const float fraction = (float) (phase & 0xFFFFFu) * (1.0f / 1048576.0f);
    return tables.sine[i] + (tables.sine[i + 1] - tables.sine[i]) * fraction;
}

std::uint32_t cyclesToPhase (float cycles) noexcept
{
    if (! std::isfinite (cycles))
        return 0;
    const double wrapped = (double) cycles - std::floor ((double) cycles);
    const double scaled = wrapped * 4294967296.0;
    // A tiny negative input such as -1e-20 wraps to exactly 1.0 and scales to 2^32, which a 32-bit
    // integer cannot hold; it becomes phase 0.
    return scaled < 4294967295.0 ? (std::uint32_t) scaled : 0u;
}

void ResonatorSvf::flushStates() noexcept
{
    s1 = flushSubnormal (s1);
    s2 = flushSubnormal (s2);
}

} // namespace vemla::orvek
