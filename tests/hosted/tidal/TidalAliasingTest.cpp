// The AUDIO range's band-limited triangle and pulse: the energy that lies between the harmonics
// of the fundamental (aliases folded back from above half the rate) is measured in a windowed
// spectrum and held under a bound, and well under what plain corners give.

#include "hosted/tidal/TidalBench.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace vemla::orvek;
using namespace vemla::orvek::testing;

namespace
{
constexpr int length = 4096;

// The share of the signal's power (DC excluded) that lies more than six bins away from every
// harmonic of f0 (cycles per sample), in dB. Four-term Blackman-Harris window.
double inharmonicDb (const std::vector<float>& x, double f0)
{
    const double pi = std::numbers::pi;
    std::vector<double> windowed (length), cosines (length), sines (length);
    double mean = 0.0;
    for (int n = 0; n < length; ++n)
        mean += x[(size_t) n] / length;
    for (int n = 0; n < length; ++n)
    {
        const double a = 2.0 * pi * n / length;
        const double w = 0.35875 - 0.48829 * std::cos (a) + 0.14128 * std::cos (2 * a) - 0.01168 * std::cos (3 * a);
        windowed[(size_t) n] = (x[(size_t) n] - mean) * w;
        cosines[(size_t) n] = std::cos (a);
        sines[(size_t) n] = std::sin (a);
    }
    std::vector<bool> nearHarmonic (length / 2 + 1, false);
    for (double h = 0.0; h * f0 <= 0.5; h += 1.0)
        for (int b = -6; b <= 6; ++b)
        {
            const long bin = std::lround (h * f0 * length) + b;
            if (bin >= 0 && bin <= length / 2)
                nearHarmonic[(size_t) bin] = true;
        }
    double total = 0.0, between = 0.0;
    for (int k = 1; k <= length / 2; ++k)
    {
        double re = 0.0, im = 0.0;
        for (int n = 0; n < length; ++n)
        {
            const int i = (int) (((long) k * n) % length);
            re += windowed[(size_t) n] * cosines[(size_t) i];
            im -= windowed[(size_t) n] * sines[(size_t) i];
        }
        const double power = re * re + im * im;
        if (k > 6)
            total += power;
        if (! nearHarmonic[(size_t) k])
            between += power;
    }
    return 10.0 * std::log10 (std::max (between, 1e-30) / total);
}

// Outputs 2 (the raw triangle) and 3 (the pulse at SLOPE) of LOOP GATES in the AUDIO range.
std::vector<float> bandLimited (int output, double f0, float slope)
{
    TidalBench bench;
    bench.inputs.outputMode = 0;
    bench.inputs.range = 1;
    bench.inputs.level = 1.0f;
    bench.inputs.slope = slope;
    bench.inputs.rate = (float) (f0 * 48000.0);
    bench.run (1000);
    return TidalBench::output (bench.run (length), output);
}

// The same shapes with plain corners.
std::vector<float> plain (int output, double f0, float slope)
{
    std::vector<float> v;
    double phase = 0.0;
    for (int n = 0; n < length; ++n)
    {
        phase += f0;
        phase -= std::floor (phase);
        if (output == 1)
            v.push_back ((float) (phase < slope ? phase / slope : 1.0 - (phase - slope) / (1.0 - slope)));
        else
            v.push_back (phase < slope ? 0.0f : 1.0f);
    }
    return v;
}
} // namespace

TEST (TidalAliasing, BandLimitedTriangleAndPulseKeepAliasesDown)
{
    // Bounds a few dB above what the two-sample corner corrections reach; near a quarter of the
    // rate the triangle's third harmonic lies just above half the rate, where no two-sample
    // correction can remove it, so there it only has to be no worse than plain corners.
    struct Case
    {
        int output;
        double f0;
        float slope;
        double boundDb, betterThanPlainDb;
    };
    const Case cases[] = {
        { 1, 0.0313, 0.5f, -60.0, 10.0 }, { 1, 0.0913, 0.3f, -43.0, 10.0 }, { 1, 0.2413, 0.5f, -15.0, -1.0 },
        { 2, 0.0313, 0.5f, -31.0, 10.0 }, { 2, 0.0913, 0.3f, -25.0, 10.0 }, { 2, 0.2413, 0.5f, -14.0, 5.0 },
    };
    for (const auto& c : cases)
    {
        const double limited = inharmonicDb (bandLimited (c.output, c.f0, c.slope), c.f0);
        const double naive = inharmonicDb (plain (c.output, c.f0, c.slope), c.f0);
        EXPECT_LT (limited, c.boundDb) << "output " << c.output + 1 << " at " << c.f0;
        EXPECT_LT (limited, naive - c.betterThanPlainDb) << "output " << c.output + 1 << " at " << c.f0;
    }
}
