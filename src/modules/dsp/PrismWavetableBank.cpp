/*
 * Builds the wavetables by summing sine harmonics, then reads them back with interpolation. The
 * first call to getPrismWavetableBank fills and normalises every family and level, and a static
 * keeps the result. For a voice, prismMipLevel turns pitch, warp and edge into a fractional level,
 * prismMipPair splits that into two table levels and a blend, and readPrismWavetable samples all
 * four families at both levels and mixes them. Reads only look at the const bank and their
 * arguments, so they need no lock.
 */
#include "modules/dsp/PrismWavetableBank.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{
namespace
{
// 2 pi as a float, widened where the sums run in double.
constexpr double twoPi = (double) 6.2831855f;
// The only harmonics the last family contains. Level 1 (harmonics 1 and 2) therefore equals level
// 0, 3 first enters at level 2, and 47 only at level 6.
constexpr std::size_t partials[] = { 1, 3, 7, 11, 17, 29, 47 };

// Works for negative x too: -0.25 gives 0.75. A negative x too small to register beside 1 rounds
// to exactly 1.0, so readers must wrap once more or take the table index modulo the length.
double frac (double x) noexcept
{
    return x - std::floor (x);
}

struct Harmonic
{
    double amplitude = 0.0;
    double phase = 0.0;
};

// Amplitude and phase of harmonic n, counted from 1, since n = 0 would divide by zero. The saw's
// alternating signs put its jump at mid-cycle instead of at the table ends. A zero amplitude tells
// the builder to skip the sine.
Harmonic harmonicOf (std::size_t family, std::size_t n) noexcept
{
    const double dn = (double) n;
    switch (family)
    {
    case 0:
        return { n == 1 ? 1.0 : 0.0, 0.0 };
    case 1:
        return { (n % 2 == 1 ? 1.0 : -1.0) / dn, 0.0 };
    case 2:
        return { n % 2 == 1 ? 1.0 / dn : 0.0, 0.0 };
    default:
        if (std::find (std::begin (partials), std::end (partials), n) != std::end (partials))
            return { std::pow (dn, -0.58), 0.173 * dn };
        return {};
    }
}

// Level j sums harmonics 1..2^j. Each family is scaled by the one peak over all its levels, so
// its loudest level peaks at 1 and the levels keep their relative loudness.
void buildPrismWavetableBank (PrismWavetableBank& bank)
{
    for (std::size_t family = 0; family < prismFamilyCount; ++family)
    {
        float peak = 0.0f;
        for (std::size_t level = 0; level < prismLevelCount; ++level)
        {
            const std::size_t harmonicCount = std::size_t{ 1 } << level;
            // The same layout as PrismWavetableBank::table, and the two must change together:
            // family 2, level 3 starts at (2 x 7 + 3) x 2,048 = 34,816.
            float* out = bank.samples.data() + (family * prismLevelCount + level) * prismTableLength;
            for (std::size_t k = 0; k < prismTableLength; ++k)
            {
                const double position = (double) k / (double) prismTableLength;
                double sum = 0.0;
                for (std::size_t n = 1; n <= harmonicCount; ++n)
                {
                    const auto h = harmonicOf (family, n);
                    if (h.amplitude != 0.0)
                        sum += h.amplitude * std::sin ((double) n * twoPi * position + h.phase);
                }
                out[k] = (float) sum;
                peak = std::max (peak, (float) std::fabs (sum));
            }
        }

        const float scale = peak > 0.0f ? 1.0f / peak : 1.0f;
        float* first = bank.samples.data() + family * prismLevelCount * prismTableLength;
        std::for_each (first, first + prismLevelCount * prismTableLength, [scale] (float& v) { v *= scale; });
    }
}

std::shared_ptr<const PrismWavetableBank> buildSharedBank()
{
    auto bank = std::make_shared<PrismWavetableBank>();
    buildPrismWavetableBank (*bank);
    return bank;
}

// The mix over the terrain: X crossfades sine to saw and square to partials, Y the two pairs.
template <typename Lerp> float mixFamilies (const float (&v)[prismFamilyCount], float x, float y, Lerp lerp) noexcept
{
    return lerp (lerp (v[0], v[1], x), lerp (v[2], v[3], x), y);
}
} // namespace

std::shared_ptr<const PrismWavetableBank> getPrismWavetableBank()
{
    // A static whose initialiser throws is initialised again on the next call.
    static const std::shared_ptr<const PrismWavetableBank> holder = buildSharedBank();
    return holder;
}

// With no warp or edge at 48 kHz, 675 Hz leaves room for 21,600 / 675 = 32 harmonics, so level 5.
// An edge of 0.5 makes harmonicsPerTable 4, leaving 8 harmonics and level 3. The max with 1 keeps
// log2 from going negative when not even one harmonic fits.
double prismMipLevel (const PrismVoiceInputs& inputs, double sampleRate) noexcept
{
    const double harmonicsPerTable = 4.0 * std::fabs ((double) inputs.warp) + 6.0 * (double) inputs.edge + 1.0;
    const double ratio = 0.45 * sampleRate / (double) inputs.frequencyHz / harmonicsPerTable;
    return std::clamp (std::log2 (std::max (ratio, 1.0)), 0.0, 6.0);
}

// Level must already be in 0..6, as prismMipLevel returns it, because the lower index is not
// clamped here. 3.25 gives levels 3 and 4 with fraction 0.25; 6 gives level 6 twice, so the upper
// read stays inside the bank.
PrismReadSettings prismMipPair (const PrismVoiceInputs& inputs, double level) noexcept
{
    PrismReadSettings settings;
    settings.x = inputs.x;
    settings.y = inputs.y;
    settings.warp = inputs.warp;
    settings.edge = inputs.edge;
    const double lower = std::floor (level);
    settings.lowerLevel = (std::size_t) lower;
    settings.upperLevel = std::min (settings.lowerLevel + 1, prismLevelCount - 1);
    settings.levelFraction = (float) (level - lower);
    return settings;
}

float readPrismWavetable (const PrismWavetableBank& bank, const PrismReadSettings& s, double phase) noexcept
{
    // The warp bends the phase by sin (2 pi u) x warp / 2 pi, which keeps it monotonic.
    const double u = frac (phase);
    // The outer frac folds an inner result that rounded to exactly 1 back to 0.
    const double warped = frac (frac (u + std::sin (u * twoPi) * (double) s.warp / twoPi));

    const double h = warped * (double) prismTableLength;
    const std::size_t index = (std::size_t) h % prismTableLength;
    // The table holds one cycle without a repeated end sample, so sample 2,047 interpolates
    // towards sample 0.
    const std::size_t next = (index + 1) % prismTableLength;
    const float t = (float) (h - std::floor (h));

    float v[prismFamilyCount];
    for (std::size_t family = 0; family < prismFamilyCount; ++family)
    {
        const float* lower = bank.table (family, s.lowerLevel);
        const float* upper = bank.table (family, s.upperLevel);
        const float lowerValue = std::lerp (lower[index], lower[next], t);
        const float upperValue = std::lerp (upper[index], upper[next], t);
        v[family] = std::lerp (lowerValue, upperValue, s.levelFraction);
    }

    const float m = mixFamilies (v, s.x, s.y, [] (float a, float b, float f) { return std::lerp (a, b, f); });
    // The fold's sine gain grows from pi / 2 at edge 0 to 2 pi at edge 1, where m = 0.25 reaches 1
    // and m = 0.5 folds back to about 0. Blending by edge as well makes edge 0 return m itself.
    return std::lerp (m, std::sin ((1.5f * s.edge + 0.5f) * (m * 3.1415927f)), s.edge);
}

// Both levels must be below prismLevelCount, since table does no range check. A phase that wraps
// to exactly 1 is caught by the index modulo.
float readWavetable (const PrismWavetableBank& bank, std::size_t lowerLevel, std::size_t upperLevel,
                     float levelFraction, double phase, float x, float y) noexcept
{
    const auto linear = [] (float a, float b, float f) { return a + (b - a) * f; };

    const double h = frac (phase) * (double) prismTableLength;
    const std::size_t index = (std::size_t) h % prismTableLength;
    const std::size_t next = (index + 1) % prismTableLength;
    const float t = (float) (h - std::floor (h));

    float v[prismFamilyCount];
    for (std::size_t family = 0; family < prismFamilyCount; ++family)
    {
        const float* lower = bank.table (family, lowerLevel);
        const float* upper = bank.table (family, upperLevel);
        v[family] =
            linear (linear (lower[index], lower[next], t), linear (upper[index], upper[next], t), levelFraction);
    }
    return mixFamilies (v, x, y, linear);
}

} // namespace vemla::orvek
