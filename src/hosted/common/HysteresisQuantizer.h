#pragma once
// An integer quantizer with hysteresis: the step only changes once the input has moved past the
// boundary by the hysteresis, so an input hovering at a boundary does not toggle.

#include <cstdint>

namespace vemla::orvek
{

struct HysteresisQuantizer
{
    std::int32_t stepCount = 1;
    float hysteresis = 0.0f;
    float scale = 1.0f;
    float offset = 0.0f;
    std::int32_t lastValue = 0;

    // y = x scale + offset, pulled back towards the last step by the hysteresis, rounded to
    // 0..stepCount-1 (a NaN counts as below step 0).
    std::int32_t process (float x) noexcept
    {
        const float y = x * scale + offset;
        const float pulled = y > (float) lastValue ? y - hysteresis : y + hysteresis;
        const float rounded = pulled + 0.5f;
        std::int32_t q = 0;
        if (rounded >= (float) stepCount)
            q = stepCount - 1;
        else if (rounded >= 1.0f) // truncation toward zero: anything below 1 is step 0
            q = (std::int32_t) rounded;
        lastValue = q;
        return q;
    }
};

} // namespace vemla::orvek
