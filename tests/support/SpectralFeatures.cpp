/*
 * Turns signals into spectra and compares them. averagedPower windows, transforms and averages
 * overlapping stretches, and both spectralFeatures and inharmonicDb reduce its result, whose bins
 * are sampleRate / 8192 wide. bandDistanceDb then compares two sets of features, while correlation
 * works on the samples themselves. A range shorter than 8192 samples yields an all-zero spectrum,
 * which the reductions turn into finite values.
 */
#include "support/SpectralFeatures.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace vemla::orvek::testing
{
namespace
{
constexpr int order = 13;
constexpr int size = 1 << order;
constexpr double pi = 3.141592653589793;

// In-place iterative radix-2 transform.
void transform (std::vector<std::complex<double>>& x)
{
    // The length must be a power of two, for the bit reversal and for the doubling stages alike.
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        // j counts in reversed bits, carrying from the top bit down: for n = 8, i = 1, 2, 3 gives
        // j = 4, 2, 6. Swapping only when i < j keeps a pair from being swapped back.
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (size_t length = 2; length <= n; length <<= 1)
    {
        const auto unit = std::polar (1.0, -2.0 * pi / (double) length);
        for (size_t i = 0; i < n; i += length)
        {
            std::complex<double> w (1.0);
            for (size_t k = 0; k < length / 2; ++k, w *= unit)
            {
                // Both values are copied first, as the next two lines overwrite their places.
                const auto a = x[i + k], b = x[i + k + length / 2] * w;
                x[i + k] = a + b;
                x[i + k + length / 2] = a - b;
            }
        }
    }
}
} // namespace

namespace
{
// Hann-windowed power spectra every half window of [begin, end), averaged.
std::vector<double> averagedPower (const std::vector<float>& samples, std::size_t begin, std::size_t end)
{
    end = std::min (end, samples.size());
    std::vector<std::complex<double>> buffer ((size_t) size);
    std::vector<double> power ((size_t) size / 2 + 1, 0.0);
    int frames = 0;
    // Only whole windows count: 16384 samples give three, starting at 0, 4096 and 8192, and a
    // shorter tail is left out.
    for (std::size_t start = begin; start + (size_t) size <= end; start += (size_t) size / 2, ++frames)
    {
        // Dividing by size, not size - 1, makes the window periodic, so half-overlapped windows
        // add up to a constant 1.
        for (int i = 0; i < size; ++i)
            buffer[(size_t) i] = samples[start + (size_t) i] * (0.5 - 0.5 * std::cos (2.0 * pi * i / size));
        transform (buffer);
        for (size_t k = 0; k < power.size(); ++k)
            power[k] += std::norm (buffer[k]);
    }
    for (auto& p : power)
        p /= std::max (frames, 1);
    return power;
}
} // namespace

double inharmonicDb (const std::vector<float>& samples, double sampleRate, double f0, std::size_t begin)
{
    const auto power = averagedPower (samples, begin, samples.size());
    const double binHz = sampleRate / size;
    double near = 0.0, away = 0.0;
    for (size_t k = 1; k < power.size(); ++k)
    {
        const double hz = (double) k * binHz;
        if (hz < 40.0)
            continue;
        // The nearest harmonic is at least the first, so power near 0 Hz is not taken for a
        // harmonic. With f0 = 440, a bin near 1000 Hz is measured from 880 and counts as away.
        const double harmonic = std::max (1.0, std::round (hz / f0)) * f0;
        (std::fabs (hz - harmonic) <= 3.0 * binHz ? near : away) += power[k];
    }
    // The small terms keep the logarithm finite; silence gives 0 dB.
    return 10.0 * std::log10 ((away + 1.0e-30) / (near + 1.0e-30));
}

SpectralFeatures spectralFeatures (const std::vector<float>& samples, double sampleRate, std::size_t begin,
                                   std::size_t end)
{
    const auto power = averagedPower (samples, begin, end);

    SpectralFeatures f;
    const double binHz = sampleRate / size;
    double total = 0.0, weighted = 0.0, logSum = 0.0;
    int flatBins = 0;
    std::array<double, SpectralFeatures::bandCount> bands{};
    for (size_t k = 1; k < power.size(); ++k)
    {
        const double hz = (double) k * binHz;
        const double p = power[k];
        // The total includes bins outside the bands, so the band shares may add up to less than 1.
        total += p;
        weighted += p * hz;
        if (hz >= 50.0 && hz <= 16000.0)
        {
            logSum += std::log (p + 1.0e-20);
            ++flatBins;
        }
        // Two bands per octave: 100 Hz gives 2 * log2 (2) = band 2. Bins below 50 Hz get -1 and
        // join no band.
        const int band = hz < 50.0 ? -1 : (int) std::floor (2.0 * std::log2 (hz / 50.0));
        if (band >= 0 && band < SpectralFeatures::bandCount)
            bands[(size_t) band] += p;
    }
    double flatMean = 0.0;
    for (size_t k = 1; k < power.size(); ++k)
    {
        const double hz = (double) k * binHz;
        if (hz >= 50.0 && hz <= 16000.0)
            flatMean += power[k];
    }
    flatMean /= std::max (flatBins, 1);
    f.centroidHz = total > 0.0 ? weighted / total : 0.0;
    // The exponential of the mean logarithm is the geometric mean: equal bins give about 1, a lone
    // peak nearly 0.
    f.flatness = flatMean > 0.0 ? std::exp (logSum / std::max (flatBins, 1)) / flatMean : 0.0;
    // A band with half the energy reads about -3 dB; the floor stops near-empty bands from
    // dominating bandDistanceDb.
    for (size_t b = 0; b < bands.size(); ++b)
        f.bandDb[b] = std::max (-60.0, 10.0 * std::log10 (bands[b] / std::max (total, 1.0e-30) + 1.0e-30));
    return f;
}

double bandDistanceDb (const SpectralFeatures& a, const SpectralFeatures& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.bandDb.size(); ++i)
        sum += (a.bandDb[i] - b.bandDb[i]) * (a.bandDb[i] - b.bandDb[i]);
    return std::sqrt (sum / (double) a.bandDb.size());
}

double correlation (const std::vector<float>& a, const std::vector<float>& b)
{
    // Unequal lengths are compared over the shorter one.
    const size_t n = std::min (a.size(), b.size());
    double ma = 0.0, mb = 0.0;
    for (size_t i = 0; i < n; ++i)
        ma += a[i], mb += b[i];
    ma /= (double) n;
    mb /= (double) n;
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    // A constant or empty signal has no variance to divide by and gives 0.
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}

} // namespace vemla::orvek::testing
