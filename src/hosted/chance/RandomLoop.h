/*
 * Produces random values that can be fresh, looped or shuffled, and keeps a record of the last
 * sixteen it returned. Normal drawing uses a ring of values whose newest entries, as many as
 * length, form the loop. A copy of the loop can be switched to replay, which reads the record
 * instead and leaves both the stream and the loop untouched.
 */
#pragma once
// A loop of up to 16 remembered random values: DEJA VU 0 draws fresh values, 0.5 repeats the
// last LENGTH values, 1 shuffles within them.

#include "hosted/common/HostedMath.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace vemla::orvek
{

// A module's own linear congruential generator: values in 0..1 (1 excluded before rounding).
struct RandomStream
{
    // Not owned. Copies of a stream share this state, so each draw advances the sequence for all
    // of them; it must be set before next is called.
    std::uint32_t* state = nullptr;
    float next() noexcept
    {
        *state = *state * 1664525u + 1013904223u;
        return (float) ((double) *state * 0x1.0p-32);
    }
};

struct RandomLoop
{
    RandomStream stream;
    std::array<float, 16> values {};
    std::array<float, 16> history {};
    std::int32_t writeHead = 0;
    std::int32_t length = 8;
    std::int32_t step = 0;
    std::int32_t historyHead = 0;
    std::int32_t replayPosition = -1;
    std::uint32_t replayHash = 0;
    std::int32_t replayOffset = 0;
    float dejaVu = 0.0f;

    void init (RandomStream s, std::int32_t initialLength) noexcept
    {
        *this = RandomLoop {};
        stream = s;
        for (float& v : values)
            v = stream.next();
        length = initialLength;
    }

    void setLength (std::int32_t newLength) noexcept
    {
        length = std::clamp (newLength, 1, 16);
        step = nonNegativeModulo (step, length);
    }

    // The chance of leaving plain looping is (2 dejaVu - 1)^2: nearly every draw at 0, a quarter
    // at 0.25, none at 0.5.
    float next() noexcept
    {
        if (replayPosition >= 0)
        {
            replayPosition = (replayPosition + 1) & 15;
            // Undoes the increment above: with offset 0 this is the entry at the position that was
            // set before the call.
            float value = history[(size_t) nonNegativeModulo (replayPosition - replayOffset - 1, 16)];
            if (replayHash != 0)
            {
                const auto bits = (std::uint32_t) (std::uint64_t) ((double) value * 4294967296.0);
                value = (float) ((double) ((replayHash ^ bits) * 1664525u + 1013904223u) * 0x1.0p-32);
            }
            return value;
        }

        const float c = 2.0f * dejaVu - 1.0f;
        const float d = stream.next();
        if (d < c * c && dejaVu <= 0.5f)
        {
            values[(size_t) writeHead] = stream.next();
            writeHead = (writeHead + 1) & 15;
            // Makes the lookup below land on writeHead - 1, the value just stored.
            step = length - 1;
        }
        else if (d < c * c)
        {
            // A draw that rounds to 1 must not jump past the loop's end.
            step = std::min ((std::int32_t) (stream.next() * (float) length), length - 1);
        }
        else if (++step >= length)
        {
            step = 0;
        }

        const float value = values[(size_t) nonNegativeModulo (writeHead + step - length, 16)];
        history[(size_t) historyHead] = value;
        historyHead = (historyHead + 1) & 15;
        return value;
    }
};

} // namespace vemla::orvek
