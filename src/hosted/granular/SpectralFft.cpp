#include "hosted/granular/SpectralFft.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

namespace vemla::orvek
{
namespace
{
constexpr int maxSize = 1 << maxFftLog2;

struct FftTables
{
    std::array<std::uint8_t, 256> reversedBytes{};
    std::array<float, maxSize / 2> cosine{}; // cos(2 pi k / 4,096)
    std::array<float, maxSize / 2> sine{};   // sin(2 pi k / 4,096)
};

FftTables makeFftTables()
{
    FftTables t;
    for (int i = 0; i < 256; ++i)
    {
        int r = 0;
        for (int b = 0; b < 8; ++b)
            r |= ((i >> b) & 1) << (7 - b);
        t.reversedBytes[(std::size_t) i] = (std::uint8_t) r;
    }
    for (int k = 0; k < maxSize / 2; ++k)
    {
        t.cosine[(std::size_t) k] = (float) std::cos (2.0 * std::numbers::pi * k / maxSize);
        t.sine[(std::size_t) k] = (float) std::sin (2.0 * std::numbers::pi * k / maxSize);
    }
    return t;
}

const FftTables fftTables = makeFftTables();

int reverseBits (int index, int bits) noexcept
{
    const int r = (fftTables.reversedBytes[(std::size_t) (index & 255)] << 8) |
                  fftTables.reversedBytes[(std::size_t) ((index >> 8) & 255)];
    return r >> (16 - bits);
}

// In-place complex FFT of 2^bits interleaved points; sign -1 forward, +1 inverse. The twiddle
// e^(sign 2 pi i k / M) is read from the 4,096-point tables with stride 4,096 / M.
void complexFft (float* z, int bits, int sign) noexcept
{
    const int m = 1 << bits;
    for (int i = 0; i < m; ++i)
    {
        const int j = reverseBits (i, bits);
        if (j > i)
        {
            std::swap (z[2 * i], z[2 * j]);
            std::swap (z[2 * i + 1], z[2 * j + 1]);
        }
    }
    for (int half = 1; half < m; half *= 2)
    {
        const int stride = maxSize / (2 * half);
        for (int k = 0; k < half; ++k)
        {
            const float wr = fftTables.cosine[(std::size_t) (k * stride)];
            const float wi = (float) sign * fftTables.sine[(std::size_t) (k * stride)];
            for (int s = k; s < m; s += 2 * half)
            {
                float* a = z + 2 * s;
                float* b = z + 2 * (s + half);
                const float tr = b[0] * wr - b[1] * wi;
                const float ti = b[0] * wi + b[1] * wr;
                b[0] = a[0] - tr;
                b[1] = a[1] - ti;
                a[0] += tr;
                a[1] += ti;
            }
        }
    }
}
} // namespace

// The N real points are taken as N/2 complex ones z[n] = x[2n] + i x[2n + 1]; after their FFT Z,
// with E = (Z[k] + conj Z[M - k]) / 2 and O = (Z[k] - conj Z[M - k]) / 2i, X[k] = E + W^k O.
void fftForward (float* source, float* destination, int log2Size) noexcept
{
    const int n = 1 << log2Size;
    const int m = n / 2;
    const int stride = maxSize / n;
    complexFft (source, log2Size - 1, -1);
    destination[0] = source[0] + source[1];
    destination[m] = source[0] - source[1];
    for (int k = 1; k < m; ++k)
    {
        const float zr = source[2 * k], zi = source[2 * k + 1];
        const float cr = source[2 * (m - k)], ci = -source[2 * (m - k) + 1];
        const float er = 0.5f * (zr + cr), ei = 0.5f * (zi + ci);
        // (Z - conj Z') / 2i = (di + i (-dr)) / 2 with d = Z - conj Z'.
        const float or_ = 0.5f * (zi - ci), oi = -0.5f * (zr - cr);
        const float wr = fftTables.cosine[(std::size_t) (k * stride)];
        const float wi = -fftTables.sine[(std::size_t) (k * stride)];
        destination[k] = er + wr * or_ - wi * oi;
        destination[m + k] = ei + wr * oi + wi * or_;
    }
}

// The reverse: Z[k] = (X[k] + conj X[M - k]) + i (X[k] - conj X[M - k]) W^-k, then an unscaled
// inverse FFT of M points, which with the factor 2 folded in gives N times the input.
void fftInverse (float* source, float* destination, int log2Size) noexcept
{
    const int n = 1 << log2Size;
    const int m = n / 2;
    const int stride = maxSize / n;
    auto re = [&] (int k) { return source[k]; };
    auto im = [&] (int k) { return (k == 0 || k == m) ? 0.0f : source[m + k]; };
    for (int k = 0; k < m; ++k)
    {
        const float xr = re (k), xi = im (k);
        const float yr = re (m - k), yi = -im (m - k);
        const float sr = xr + yr, si = xi + yi;
        const float dr = xr - yr, di = xi - yi;
        const float wr = fftTables.cosine[(std::size_t) (k * stride)];
        const float wi = fftTables.sine[(std::size_t) (k * stride)];
        const float tr = dr * wr - di * wi, ti = dr * wi + di * wr;
        destination[2 * k] = sr - ti;
        destination[2 * k + 1] = si + tr;
    }
    complexFft (destination, log2Size - 1, 1);
}

} // namespace vemla::orvek
