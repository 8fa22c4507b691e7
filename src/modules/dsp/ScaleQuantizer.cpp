/*
 * Tests the note against a 12-bit pitch-class mask and, when it misses, searches outwards one
 * semitone at a time.
 */
#include "modules/dsp/ScaleQuantizer.h"

#include <algorithm>

namespace vemla::orvek
{
namespace
{
// Bit p = the pitch class p semitones above the root.
constexpr std::uint32_t scaleMasks[] = {0x0AB5, 0x05AD, 0x06AD, 0x0295, 0x0555, 0x09AD};
} // namespace

std::int32_t quantizeNoteToScale (std::int32_t note, std::int32_t scale, std::int32_t root) noexcept
{
    const auto clampNote = [] (std::int64_t n) { return (std::int32_t) std::clamp<std::int64_t> (n, 0, 127); };
    if (scale <= 0)
        return clampNote (note);

    // The % operator keeps the sign of its left operand, so a root of -1 needs the second step to
    // become 11.
    const auto r = ((root % 12) + 12) % 12;
    const auto mask = scaleMasks[std::min (scale - 1, 5)];
    const auto inScale = [&] (std::int32_t c) { return ((mask >> ((c - r + 120) % 12)) & 1u) != 0; };

    if (const auto c = clampNote (note); inScale (c))
        return c;
    // In major with root 0, note 61 misses; at d = 1, 60 is tried before 62 and wins.
    for (std::int64_t d = 1; d <= 6; ++d)
    {
        if (const auto below = clampNote ((std::int64_t) note - d); inScale (below))
            return below;
        if (const auto above = clampNote ((std::int64_t) note + d); inScale (above))
            return above;
    }
    return clampNote (note);
}

} // namespace vemla::orvek
