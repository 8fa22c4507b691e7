#pragma once
// A delay line for the hosted effects: a buffer written once per sample, whose taps older than
// what was written since the last emptying read 0, so emptying it costs two stores however long
// it is. Sized on the message thread (construction, prepare), never on the audio thread.

#include "hosted/common/HostedMath.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vemla::orvek
{

struct DelayLine
{
    std::vector<float> buffer;
    std::uint64_t writePosition = 0; // index of the next write
    std::uint64_t written = 0;       // samples written since the last emptying, at most the length

    std::size_t length() const noexcept { return buffer.size(); }
    std::size_t bytes() const noexcept { return buffer.capacity() * sizeof (float); }

    // Exactly length samples (growing or shrinking), zero-filled and emptied.
    void setLength (std::size_t length);
    // At least length samples: a longer line keeps its length. Zero-filled and emptied.
    void lengthenTo (std::size_t length);

    void empty() noexcept
    {
        writePosition = 0;
        written = 0;
    }

    void write (float x) noexcept
    {
        buffer[(std::size_t) writePosition] = x;
        if (++writePosition == buffer.size())
            writePosition = 0;
        if (written < buffer.size())
            ++written;
    }

    // The sample written `back` writes ago (1 = the last one); 0 when that has not been written.
    float sampleBack (std::uint64_t back) const noexcept
    {
        const auto n = (std::uint64_t) buffer.size();
        if (back < 1 || back > written || back > n)
            return 0.0f;
        // back is at most the length, so one wrap is enough: no division on this hot path.
        return buffer[(std::size_t) (writePosition >= back ? writePosition - back : writePosition + n - back)];
    }

    // The samples written first, first + 1, ... writes ago, each as sampleBack gives it: where all
    // were written, one index stepping back through the ring.
    template <std::size_t count> void samplesBack (std::uint64_t first, std::array<float, count>& out) const noexcept
    {
        const auto n = (std::uint64_t) buffer.size();
        if (first < 1 || first + count - 1 > written) // written is at most the length
        {
            for (std::size_t k = 0; k < count; ++k)
                out[k] = sampleBack (first + k);
            return;
        }
        auto index = writePosition >= first ? writePosition - first : writePosition + n - first;
        for (std::size_t k = 0; k < count; ++k)
        {
            out[k] = buffer[(std::size_t) index];
            index = index == 0 ? n - 1 : index - 1;
        }
    }
};

// The line read `delay` samples back, between two samples linearly; the delay is held to
// 1..length - 3, so 1 reads the sample written by the previous call.
float readDelayLinear (const DelayLine& line, double delay) noexcept;

} // namespace vemla::orvek
