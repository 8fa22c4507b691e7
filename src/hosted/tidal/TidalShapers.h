#pragma once
// The tidal-function phase shapers: a triangle and a pulse whose corners are band-limited by
// polynomial corrections (one sample late), and the phase warp that puts the top of a
// rise-and-fall curve at SLOPE.

namespace vemla::orvek
{

struct ShaperState
{
    float pending = 0.0f;    // the value the next call returns (the shapers run one sample late)
    float lastOffset = 0.0f; // the phase offset of the previous call
};

// The breakpoint (SLOPE) limited to what the increment can render: at least 2 |increment| and
// at most 1 - 2 |increment|.
float breakpointWidth (float slope, float increment) noexcept;

// Rises 0..1 up to the width and falls back to 0, corners rounded; one sample late.
float bandLimitedTriangle (ShaperState& state, float phase, float phaseOffset, float increment, float width) noexcept;
// 0 below the width and 1 from it on, edges band-limited; one sample late.
float bandLimitedPulse (ShaperState& state, float phase, float increment, float width) noexcept;
// 0..0.5 while the phase is below the width, 0.5..1 after it; not delayed.
float warpPhase (ShaperState& state, float phase, float phaseOffset, float increment, float width) noexcept;

} // namespace vemla::orvek
