#include "hosted/common/SemitoneRatio.h"

#include <array>
#include <cmath>

namespace vemla::orvek
{
namespace
{
struct RatioTables
{
    std::array<float, 256> semitones{};
    std::array<float, 256> fine{};

    RatioTables()
    {
        for (int i = 0; i < 256; ++i)
        {
            semitones[(std::size_t) i] = (float) std::exp2 ((i - 128) / 12.0);
            fine[(std::size_t) i] = (float) std::exp2 (i / 3072.0);
        }
    }
};

// Filled while the library loads, so no audio-thread call ever initialises them.
const RatioTables ratioTables;

// The largest t whose fine index is still 255: 255 + 255/256.
constexpr float maxTableIndex = 255.99609375f;
} // namespace

float semitoneRatio (float semitones) noexcept
{
    float t = std::isnan (semitones) ? 128.0f : semitones + 128.0f;
    t = std::fmin (std::fmax (t, 0.0f), maxTableIndex);
    const int whole = (int) t;
    const int fine = (int) ((t - (float) whole) * 256.0f);
    return ratioTables.semitones[(std::size_t) whole] * ratioTables.fine[(std::size_t) fine];
}

float fineSemitoneRatio (int step) noexcept
{
    return ratioTables.fine[(std::size_t) (step & 255)];
}

} // namespace vemla::orvek
