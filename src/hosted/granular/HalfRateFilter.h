#pragma once
// The low-fidelity path's 2:1 rate converters: one 45-tap low-pass used as a decimator (two
// stereo frames in, one out) and as a two-phase interpolator (one in, two out, each phase x 2).
// The history is kept twice in a row so the taps read it without wrapping.

#include "hosted/granular/GranularTables.h"

#include <array>

namespace vemla::orvek
{

class HalfRateFilter
{
public:
    void reset() noexcept;
    // frames (even) interleaved stereo frames in, frames / 2 out.
    void decimate (const float* in, float* out, int frames) noexcept;
    // frames interleaved stereo frames in, 2 x frames out.
    void interpolate (const float* in, float* out, int frames) noexcept;

private:
    void push (const float* frame) noexcept;
    void stepIndex() noexcept { index = index == 0 ? halfRateTapCount - 1 : index - 1; }

    std::array<float, 4 * halfRateTapCount> history{}; // (left, right) x 45, twice
    int index = halfRateTapCount - 1;
};

} // namespace vemla::orvek
