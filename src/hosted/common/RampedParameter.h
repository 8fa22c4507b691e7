#pragma once
// Moves a stored parameter linearly to a new target across one block; when the ramp object
// ends, even before its last frame, the value reached is written back to the stored float.

namespace vemla::orvek
{

class RampedParameter
{
public:
    RampedParameter (float& stored, float target, int frameCount) noexcept
        : stored (stored), value (stored), increment (frameCount > 0 ? (target - stored) / (float) frameCount : 0.0f)
    {
    }
    ~RampedParameter() { stored = value; }

    RampedParameter (const RampedParameter&) = delete;
    RampedParameter& operator= (const RampedParameter&) = delete;

    // One frame: adds the increment and returns the new value.
    float next() noexcept
    {
        value += increment;
        return value;
    }

    float current() const noexcept { return value; }

private:
    float& stored;
    float value;
    float increment;
};

} // namespace vemla::orvek
