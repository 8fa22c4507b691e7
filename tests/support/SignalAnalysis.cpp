/*
 * Reduces a vector of samples to single numbers: two pitch estimates, two levels and a per-sample
 * validity test. The range functions clamp `end` to the vector's size, so the default end, the
 * largest size_t, means the rest of the signal. One pitch estimate times rising crossings, which
 * suits a wave that crosses zero once per period; the other compares the signal with delayed
 * copies of itself. No state is kept between calls.
 */
#include "support/SignalAnalysis.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek::testing
{

double zeroCrossingFrequency (const std::vector<float>& samples, double sampleRate, std::size_t begin, std::size_t end)
{
    end = std::min (end, samples.size());
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (std::size_t i = begin + 1; i < end; ++i)
    {
        const float a = samples[i - 1], b = samples[i];
        if (a < 0.0f && b >= 0.0f)
        {
            // Here a < 0 <= b, so a - b is never zero and the fraction lies above 0 and up to 1: a
            // = -0.25, b = 0.75 puts the crossing 0.25 after sample i - 1.
            const double at = (double) (i - 1) + (double) a / ((double) a - (double) b);
            if (crossings == 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    // n crossings enclose n - 1 periods: three at 10.5, 110.5 and 210.5 at 48 kHz give 2 * 48000 /
    // 200 = 480 Hz.
    return crossings < 2 ? 0.0 : (crossings - 1) * sampleRate / (last - first);
}

double fundamentalFrequency (const std::vector<float>& samples, double sampleRate, double minHz, double maxHz,
                             std::size_t begin, std::size_t end)
{
    end = std::min (end, samples.size());
    const auto shortest = (std::size_t) std::floor (sampleRate / maxHz);
    const auto longest = (std::size_t) std::ceil (sampleRate / minHz);
    if (end <= begin || end - begin <= 2 * longest + 2)
        return 0.0;
    // Lags run up to longest + 1, one past the search, for the parabola's right-hand point; this
    // window keeps begin + i + tau below end.
    const std::size_t window = end - begin - longest - 2;

    // d(tau): the squared difference at lag tau; d'(tau) the same over its running mean, whose first
    // clear dip picks the period rather than a multiple of it.
    std::vector<double> difference (longest + 2, 0.0), normalised (longest + 2, 1.0);
    double running = 0.0;
    for (std::size_t tau = 1; tau < normalised.size(); ++tau)
    {
        double d = 0.0;
        for (std::size_t i = 0; i < window; ++i)
        {
            const double diff = (double) samples[begin + i] - (double) samples[begin + i + tau];
            d += diff * diff;
        }
        difference[tau] = d;
        running += d;
        normalised[tau] = running > 0.0 ? d * (double) tau / running : 1.0;
    }

    std::size_t best = 0;
    // Starting at lag 2 or above keeps best - 1 off difference[0], which is never computed.
    for (std::size_t tau = std::max<std::size_t> (shortest, 2); tau <= longest; ++tau)
    {
        if (normalised[tau] < 0.1)
        {
            // The threshold is met on the slope, so walk down to the bottom of the dip.
            while (tau + 1 <= longest && normalised[tau + 1] < normalised[tau])
                ++tau;
            best = tau;
            break;
        }
    }
    if (best == 0)
    {
        // With no dip below 0.1, the lowest lag wins, the shortest one on a tie.
        best = std::max<std::size_t> (shortest, 2);
        for (std::size_t tau = best; tau <= longest; ++tau)
            if (normalised[tau] < normalised[best])
                best = tau;
    }

    // The parabola goes through the plain difference, which the normalisation would tilt.
    const double a = difference[best - 1], b = difference[best], c = difference[best + 1];
    const double denominator = a - 2.0 * b + c;
    // The vertex lies towards the lower neighbour: a = 4, b = 1, c = 2 gives 0.5 * 2 / 4 = 0.25 of
    // a sample.
    const double offset = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return sampleRate / ((double) best + offset);
}

double rms (const std::vector<float>& samples, std::size_t begin, std::size_t end)
{
    end = std::min (end, samples.size());
    if (end <= begin)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = begin; i < end; ++i)
        sum += (double) samples[i] * samples[i];
    return std::sqrt (sum / (double) (end - begin));
}

float peak (const std::vector<float>& samples, std::size_t begin, std::size_t end)
{
    end = std::min (end, samples.size());
    float largest = 0.0f;
    for (std::size_t i = begin; i < end; ++i)
        largest = std::max (largest, std::fabs (samples[i]));
    return largest;
}

bool isBadSample (float x) noexcept
{
    return ! std::isfinite (x) || std::fpclassify (x) == FP_SUBNORMAL;
}

} // namespace vemla::orvek::testing
