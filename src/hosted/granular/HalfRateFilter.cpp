/*
 * Filters stereo frames through a delay line that is written backwards, so index + t is the frame
 * t steps before the newest. Both converters advance the same history and index, so each stream
 * and direction needs its own object.
 */
#include "hosted/granular/HalfRateFilter.h"

namespace vemla::orvek
{

void HalfRateFilter::reset() noexcept
{
    history.fill (0.0f);
    index = halfRateTapCount - 1;
}

void HalfRateFilter::push (const float* frame) noexcept
{
    // The second copy lies 45 frames further on. The highest read, 44 + 44 = 88, therefore stays
    // within the 90 stored frames.
    for (int side = 0; side < 2; ++side)
    {
        history[(std::size_t) (2 * index + side)] = frame[side];
        history[(std::size_t) (2 * (index + halfRateTapCount) + side)] = frame[side];
    }
}

void HalfRateFilter::decimate (const float* in, float* out, int frames) noexcept
{
    for (int k = 0; 2 * k + 1 < frames; ++k)
    {
        push (in + 4 * k);
        // Steps between the two pushes so that the second does not overwrite the first; an odd
        // last frame is ignored.
        stepIndex();
        push (in + 4 * k + 2);
        float left = 0.0f, right = 0.0f;
        for (int t = 0; t < halfRateTapCount; ++t)
        {
            left += halfRateTaps[(std::size_t) t] * history[(std::size_t) (2 * (index + t))];
            right += halfRateTaps[(std::size_t) t] * history[(std::size_t) (2 * (index + t) + 1)];
        }
        stepIndex();
        out[2 * k] = left;
        out[2 * k + 1] = right;
    }
}

// Input and output must not overlap: the first pass already writes over the place of input frame
// 1.
void HalfRateFilter::interpolate (const float* in, float* out, int frames) noexcept
{
    for (int k = 0; k < frames; ++k)
    {
        push (in + 2 * k);
        // Output frame 2k sums the 23 even taps, frame 2k + 1 the 22 odd ones, each times 2.
        float evenLeft = 0.0f, evenRight = 0.0f, oddLeft = 0.0f, oddRight = 0.0f;
        for (int m = 0; m < halfRateTapCount; ++m)
        {
            const float tap = halfRateTaps[(std::size_t) m];
            // Taps 2j and 2j + 1 share input frame j, as if zeros stood between the inputs. Each
            // phase has about half the tap sum, hence the doubling.
            const auto cell = (std::size_t) (2 * (index + m / 2));
            if ((m & 1) == 0)
            {
                evenLeft += tap * history[cell];
                evenRight += tap * history[cell + 1];
            }
            else
            {
                oddLeft += tap * history[cell];
                oddRight += tap * history[cell + 1];
            }
        }
        stepIndex();
        out[4 * k] = 2.0f * evenLeft;
        out[4 * k + 1] = 2.0f * evenRight;
        out[4 * k + 2] = 2.0f * oddLeft;
        out[4 * k + 3] = 2.0f * oddRight;
    }
}

} // namespace vemla::orvek
