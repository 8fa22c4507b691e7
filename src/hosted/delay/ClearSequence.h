#pragma once
// CLEAR of echo-atlas and aether-vault: an edge fades the wet signal out over 5 ms, the effect
// then empties its lines and states, and the wet signal fades back in over 5 ms. Edges during
// a sequence are ignored.

#include "hosted/common/ArmedTrigger.h"

namespace vemla::orvek
{

struct ClearSequence
{
    enum State : unsigned
    {
        idle = 0,
        fadingOut = 1,
        fadingIn = 2,
    };

    ArmedTrigger trigger;
    unsigned state = idle;
    double gain = 1.0; // multiplies the wet signal

    bool running() const noexcept { return state != idle; }

    // One sample of the CLEAR input; true on the sample at which the effect must empty itself.
    bool step (float clearVolts, double sampleRate) noexcept
    {
        if (trigger.step (clearVolts) && state == idle)
            state = fadingOut;

        const double delta = 1.0 / (0.005 * sampleRate);
        if (state == fadingOut)
        {
            gain = gain - delta > 0.0 ? gain - delta : 0.0;
            if (gain == 0.0)
            {
                state = fadingIn;
                return true;
            }
        }
        else if (state == fadingIn)
        {
            gain = gain + delta < 1.0 ? gain + delta : 1.0;
            if (gain == 1.0)
                state = idle;
        }
        return false;
    }

    void reset() noexcept { *this = ClearSequence{}; }
};

} // namespace vemla::orvek
