#pragma once
// The effects' CLOCK, CLEAR and RESET inputs: an edge counts when the voltage reaches 1 V after
// having been at or below 0.1 V. A reset leaves the trigger disarmed, so an input already high
// fires only after it has been low.

namespace vemla::orvek
{

struct ArmedTrigger
{
    bool armed = false;

    bool step (float volts) noexcept
    {
        if (volts <= 0.1f)
            armed = true;
        else if (armed && volts >= 1.0f)
        {
            armed = false;
            return true;
        }
        return false;
    }
};

} // namespace vemla::orvek
