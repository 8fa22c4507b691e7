/*
 * Snaps a voltage to the nearest note of a weighted scale. Building a scale prepares seven note
 * masks, each with a higher minimum weight than the last or the same one; quantizing picks a mask
 * from the amount and searches only its notes. Notes must be listed in rising order within one
 * span, because the search stops at the first one that is not below the input.
 */
#include "hosted/chance/ScaleQuantizer.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{

void ScaleQuantizer::build (const ScaleDefinition& d) noexcept
{
    // An unusable definition leaves the previous scale in force.
    if (d.count <= 0 || d.count > 16 || d.span == 0.0f)
        return;
    count = d.count;
    span = d.span;
    inverseSpan = 1.0f / d.span;
    int c = 0;
    for (int i = 0; i < count; ++i)
    {
        values[(size_t) i] = d.notes[(size_t) i].volts;
        if (d.notes[(size_t) i].weight < 255)
            c = std::max (c, (int) d.notes[(size_t) i].weight);
    }
    // The sixth threshold follows the strongest weight below 255: with a top weight of 224, only
    // notes of 224 and more stay.
    const int minimum[7] = { 0, 16, 32, 64, 128, std::max (192, c), 255 };
    for (size_t m = 0; m < 7; ++m)
    {
        masks[m] = Mask {};
        for (int i = 0; i < count; ++i)
        {
            if (d.notes[(size_t) i].weight >= minimum[m])
            {
                masks[m].notes = (std::uint16_t) (masks[m].notes | (1u << i));
                if (masks[m].first == 255)
                    masks[m].first = (std::uint8_t) i;
                masks[m].last = (std::uint8_t) i;
            }
        }
    }
    lastLevel = 0;
}

float ScaleQuantizer::quantize (float v, float amount) noexcept
{
    const float y = 7.0f * amount;
    // The quarter-step offset adds hysteresis: level 3 is entered from below at y = 2.75 and left
    // only under 2.25.
    int level = (int) std::trunc (y + (y > (float) lastLevel ? -0.25f : 0.25f) + 0.5f);
    if (level <= 0)
    {
        lastLevel = 0;
        return v;
    }
    level = std::min (level, 7);
    lastLevel = level;

    // A level whose mask holds no note falls back to the nearest lower one that does; mask 0
    // always holds every note.
    int m = level - 1;
    while (m > 0 && masks[(size_t) m].notes == 0)
        --m;
    const Mask& mask = masks[(size_t) m];

    // The octave below for negative voltages, a whole negative octave included (-1 V stays -1 V).
    const float octave = std::floor (v * inverseSpan);
    const float t = (v * inverseSpan - octave) * span;

    // Start with the neighbours in the adjacent octaves, for inputs outside the kept notes. With a
    // top note of 0.75 and a span of 1, an input of -0.04 has t = 0.96, lies nearer to 1 than to
    // 0.75 and returns 0.
    float below = values[mask.last] - span;
    float above = values[mask.first] + span;
    for (int i = 0; i < count; ++i)
    {
        if ((mask.notes & (1u << i)) == 0)
            continue;
        if (values[(size_t) i] < t)
            below = values[(size_t) i];
        else
        {
            above = values[(size_t) i];
            break;
        }
    }
    const float note = t >= (below + above) * 0.5f ? above : below;
    return note + octave * span;
}

} // namespace vemla::orvek
