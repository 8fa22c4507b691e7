#pragma once
// The voltage carousel's window: a first step and a length over its eight steps, wrapping from
// step 8 to step 1. The module plays it and the panel draws it with these same functions.

#include "engine/ModuleSnapshots.h"

#include <algorithm>
#include <cmath>

namespace vemla::orvek
{

inline constexpr int carouselSteps = 8;

// first 1..8 (one-based) and length 1..8, each moved by its CV x depth, rounded half away from
// zero and limited; the panel passes both CVs as 0.
inline CarouselWindow carouselWindow (float first, float length, float firstCv, float lengthCv, float firstCvDepth,
                                      float lengthCvDepth) noexcept
{
    const float firstStep = std::clamp (std::round ((first - 1.0f) + firstCv * firstCvDepth), 0.0f, 7.0f);
    const float steps = std::clamp (std::round (length + lengthCv * lengthCvDepth), 1.0f, 8.0f);
    return { (std::uint8_t) firstStep, (std::uint8_t) steps };
}

// The absolute step (0..7) at a position counted from the window's first step.
inline int carouselStepIndex (int position, const CarouselWindow& window) noexcept
{
    return (position + window.firstStep) % carouselSteps;
}

// The position of an absolute step counted from the window's first step, 0..7.
inline int carouselRelativeStep (int absoluteStep, const CarouselWindow& window) noexcept
{
    return (absoluteStep + carouselSteps - window.firstStep) % carouselSteps;
}

inline bool carouselStepInWindow (int absoluteStep, const CarouselWindow& window) noexcept
{
    return carouselRelativeStep (absoluteStep, window) < window.length;
}

} // namespace vemla::orvek
